#include "BundleInfo.h"

#include <fcntl.h>

#include <stdexcept>

#include "FileReading.h"
#include "PropertyList.h"
#include "UniqueFd.h"

namespace CodeSigning {

// The installer refuses larger property lists as well.
static constexpr std::size_t maxInfoPlistBytes = 262144;

std::optional<std::string> infoPlistString(int bundleFd, const char* key) {
    Support::UniqueFd contents(
        ::openat(bundleFd, "Contents", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!contents)
        return std::nullopt;
    std::optional<std::string> bytes =
        readSmallFileAt(contents.get(), "Info.plist", maxInfoPlistBytes);
    if (!bytes || bytes->empty())
        return std::nullopt;
    try {
        // The shared reader bounds nesting: this file is read before anything is verified.
        auto info = Support::PropertyList::parse(
            {reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
        return info.text(key);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

} // namespace CodeSigning
