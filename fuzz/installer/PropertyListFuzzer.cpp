// Arbitrary bytes as a bundle's Info.plist: parsing either fails cleanly or yields a value whose
// keys the installer reads can be looked up.

#include <cstdint>
#include <stdexcept>

#include "PropertyList.h"
#include "ReleaseSequence.h"

using Support::PropertyList;
using namespace InstallerCore;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        PropertyList list = PropertyList::parse({data, size});
        if (!list.isDictionary())
            return 0;
        (void)list.text("CFBundleIdentifier");
        (void)list.contains("NSUpdateSecurityPolicy");
        if (auto release = list.text("SwivaneRelease"))
            (void)parseReleaseSequence(*release);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
