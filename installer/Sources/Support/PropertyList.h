// Parsed property lists (XML or binary), owned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <plist/plist.h>

namespace Support {

// An owned, parsed property list (XML or binary).
class PropertyList {
public:
    // Parses `bytes`; a std::runtime_error when they are not a property list.
    static PropertyList parse(std::span<const std::uint8_t> bytes);

    bool isDictionary() const;
    // Whether a dictionary holds `key`, whatever its value.
    bool contains(const std::string& key) const;
    // The text value under `key`; none when the key is missing or its value is not text.
    std::optional<std::string> text(const std::string& key) const;
    // The value under `key`, owned by this list; null when missing.
    plist_t value(const std::string& key) const;
    plist_t root() const { return m_root.get(); }

private:
    struct Free {
        void operator()(plist_t node) const { plist_free(node); }
    };
    explicit PropertyList(plist_t root) : m_root(root) {}
    std::unique_ptr<void, Free> m_root;
};

} // namespace Support
