/*
 * Parses a property list with libplist and looks up keys in its top-level dictionary. Lookups
 * share value(), which gives null both for a missing key and for a root that is no dictionary.
 */
#include "PropertyList.h"

#include <limits>
#include <stdexcept>

namespace InstallerCore {

PropertyList PropertyList::parse(std::span<const std::uint8_t> bytes) {
    // The parser takes a 32-bit length, so a larger size would be cut by the cast below.
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::runtime_error("Cannot parse property list");
    plist_t root = nullptr;
    // Looks at the first bytes to tell binary ("bplist00") from XML.
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::uint32_t>(bytes.size()), &root);
    if (!root)
        throw std::runtime_error("Cannot parse property list");
    return PropertyList(root);
}

bool PropertyList::isDictionary() const {
    return plist_get_node_type(root()) == PLIST_DICT;
}

// The returned node still belongs to the tree; callers must not free it.
plist_t PropertyList::value(const std::string& key) const {
    if (!isDictionary())
        return nullptr;
    return plist_dict_get_item(root(), key.c_str());
}

bool PropertyList::contains(const std::string& key) const {
    return value(key) != nullptr;
}

std::optional<std::string> PropertyList::text(const std::string& key) const {
    plist_t node = value(key);
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    std::uint64_t length = 0;
    // The pointer refers into the node, so the text is copied; using the length keeps embedded NUL
    // bytes.
    const char* chars = plist_get_string_ptr(node, &length);
    if (!chars)
        return std::nullopt;
    return std::string(chars, static_cast<std::size_t>(length));
}

} // namespace InstallerCore
