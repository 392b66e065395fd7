/*
 * Looks up one string by key in a bundle's Contents/Info.plist, starting from an open directory
 * descriptor. A missing Contents, an empty file, a parse failure and a missing key all give
 * nullopt, so the caller cannot tell them apart.
 */
#include "BundleInfo.h"

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <plist/plist.h>

#include "FileReading.h"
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
    plist_t root = nullptr;
    plist_from_memory(bytes->data(), static_cast<uint32_t>(bytes->size()), &root);
    // Takes over the tree before the checks, so each early return frees it; a null root runs no
    // deleter.
    std::unique_ptr<void, void (*)(plist_t)> owner(root, plist_free);
    if (!root || plist_get_node_type(root) != PLIST_DICT)
        return std::nullopt;
    plist_t item = plist_dict_get_item(root, key);
    if (!item || plist_get_node_type(item) != PLIST_STRING)
        return std::nullopt;
    char* value = nullptr;
    // The library hands back an allocated copy, so it is freed separately from the tree.
    plist_get_string_val(item, &value);
    if (!value)
        return std::nullopt;
    std::string text(value);
    std::free(value);
    return text;
}

} // namespace CodeSigning
