#include "LinkContainment.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "BundleWalk.h"

namespace CodeSigning {

// The kernel's own bound on links followed in one lookup.
static constexpr int maxLinks = 40;

// Puts the components of `path` in front of `pending`, in order.
static void prependComponents(std::deque<std::string>& pending, std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos)
            slash = path.size();
        if (slash > start)
            parts.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    pending.insert(pending.begin(), parts.begin(), parts.end());
}

static std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty())
            out.push_back('/');
        out += part;
    }
    return out;
}

bool linkStaysInside(int bundleFd, std::string_view linkPath, std::string_view target) {
    // Where resolution stands, as components below the root. None of them is a link: each one
    // that was has been replaced by its target, so each lookup below crosses no link.
    std::vector<std::string> where;
    std::deque<std::string> pending;
    prependComponents(pending, linkPath);
    pending.pop_back(); // the link's own name: its target is read relative to its directory
    where.assign(pending.begin(), pending.end());
    pending.clear();

    int links = 1;
    std::optional<std::string> next{std::string(target)};
    for (;;) {
        if (next) {
            if (next->empty() || next->front() == '/')
                return false;
            prependComponents(pending, *next);
            next.reset();
        }
        if (pending.empty())
            return true;
        std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == ".")
            continue;
        if (part == "..") {
            if (where.empty())
                return false;
            where.pop_back();
            continue;
        }
        where.push_back(std::move(part));
        std::string relative = joined(where);
        struct stat st {};
        if (::fstatat(bundleFd, relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(st.st_mode))
            continue; // a real entry, or nothing more to follow below it
        if (++links > maxLinks)
            return false;
        next = readLinkAt(bundleFd, relative.c_str());
        if (!next)
            return false;
        where.pop_back();
    }
}

} // namespace CodeSigning
