#include "PropertyList.h"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <vector>

namespace Support {

namespace {

// libplist parses and frees nested containers recursively, about 100 bytes of stack a level. A
// binary list within the metadata size limit can nest some 40000 levels, more than a small
// stack limit holds; the parse therefore runs on a thread with a stack of its own, and a result
// nested deeper than any bundle's metadata is freed there and refused.
constexpr std::size_t kParserStackSize = std::size_t{64} << 20;
constexpr std::size_t kMaxNesting = 512;

// How deeply `root` nests, counted without recursion; stops counting past `limit`.
std::size_t nestingDepth(plist_t root, std::size_t limit) {
    std::vector<std::pair<plist_t, std::size_t>> pending{{root, 1}};
    std::size_t deepest = 0;
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        if (deepest > limit)
            return deepest;
        plist_type type = plist_get_node_type(node);
        if (type == PLIST_ARRAY) {
            std::uint32_t count = plist_array_get_size(node);
            for (std::uint32_t i = 0; i < count; ++i)
                pending.emplace_back(plist_array_get_item(node, i), depth + 1);
        } else if (type == PLIST_DICT) {
            plist_dict_iter iterator = nullptr;
            plist_dict_new_iter(node, &iterator);
            for (;;) {
                plist_t value = nullptr;
                plist_dict_next_item(node, iterator, nullptr, &value);
                if (!value)
                    break;
                pending.emplace_back(value, depth + 1);
            }
            std::free(iterator);
        }
    }
    return deepest;
}

struct ParseJob {
    std::span<const std::uint8_t> bytes;
    plist_t root = nullptr;
};

void parseAndBound(ParseJob& job) {
    // Looks at the first bytes to tell binary ("bplist00") from XML.
    plist_from_memory(reinterpret_cast<const char*>(job.bytes.data()),
                      static_cast<std::uint32_t>(job.bytes.size()), &job.root);
    if (job.root && nestingDepth(job.root, kMaxNesting) > kMaxNesting) {
        plist_free(job.root);
        job.root = nullptr;
    }
}

void* parseOnThread(void* job) {
    parseAndBound(*static_cast<ParseJob*>(job));
    return nullptr;
}

plist_t parseWithOwnStack(std::span<const std::uint8_t> bytes) {
    ParseJob job{bytes};
    pthread_attr_t attributes;
    bool started = false;
    pthread_t thread{};
    if (pthread_attr_init(&attributes) == 0) {
        started = pthread_attr_setstacksize(&attributes, kParserStackSize) == 0 &&
                  pthread_create(&thread, &attributes, parseOnThread, &job) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (started)
        pthread_join(thread, nullptr);
    else
        parseAndBound(job); // no thread to be had: the process stack will have to do
    return job.root;
}

} // namespace

PropertyList PropertyList::parse(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::runtime_error("Cannot parse property list");
    plist_t root = parseWithOwnStack(bytes);
    if (!root)
        throw std::runtime_error("Cannot parse property list");
    return PropertyList(root);
}

bool PropertyList::isDictionary() const {
    return plist_get_node_type(root()) == PLIST_DICT;
}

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
    const char* chars = plist_get_string_ptr(node, &length);
    if (!chars)
        return std::nullopt;
    return std::string(chars, static_cast<std::size_t>(length));
}

} // namespace Support
