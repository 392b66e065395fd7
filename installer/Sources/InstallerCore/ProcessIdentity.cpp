#include "SystemServices.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <string_view>

#include "FileIo.h"
#include "PlatformErrors.h"
#include "UniqueFd.h"

namespace InstallerCore {

namespace {

// Far more than a stat line takes: the command name is at most 64 bytes, the 50 numbers less.
constexpr std::size_t kMaxStatBytes = 4096;

// A process that is gone: its /proc directory has disappeared, or it went while being read.
bool isGone(int error) {
    return error == ENOENT || error == ESRCH;
}

// The stat line; none when the process is gone, a failure when it cannot be read otherwise.
std::optional<std::string> readStat(const std::string& path) {
    Support::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::optional<std::string> text;
    if (fd)
        text = Support::readAll(fd.get(), kMaxStatBytes);
    if (text)
        return text;
    if (isGone(errno))
        return std::nullopt;
    throw platformFailure("Cannot read", path);
}

// The whitespace-separated fields of /proc/<pid>/stat after the command name, which may itself
// hold spaces and parentheses: everything after its last ")". Field 3 (state) comes first.
std::optional<std::string_view> fieldsAfterName(std::string_view stat) {
    auto close = stat.rfind(')');
    if (close == std::string_view::npos)
        return std::nullopt;
    return stat.substr(close + 1);
}

std::optional<std::string_view> field(std::string_view fields, int index) {
    std::size_t position = 0;
    for (int i = 0;; ++i) {
        position = fields.find_first_not_of(' ', position);
        if (position == std::string_view::npos)
            return std::nullopt;
        auto end = fields.find(' ', position);
        if (end == std::string_view::npos)
            end = fields.size();
        if (i == index)
            return fields.substr(position, end - position);
        position = end;
    }
}

long clockTicksPerSecond() {
    static const long ticks = ::sysconf(_SC_CLK_TCK);
    return ticks;
}

} // namespace

std::optional<ProcessIdentity> SystemProcessIdentity::read(std::int32_t pid) {
    if (pid < 2)
        return std::nullopt;
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    auto stat = readStat(path);
    if (!stat)
        return std::nullopt;
    auto unreadable = [&] {
        return platformFailure("Cannot read", path, EINVAL);
    };
    auto fields = fieldsAfterName(*stat);
    if (!fields)
        throw unreadable();
    // Field 3 is the state; field 22 the start time in clock ticks since boot, which the kernel
    // fixes at fork and which does not follow wall-clock changes.
    auto state = field(*fields, 0);
    auto start = field(*fields, 19);
    if (!state || !start || state->empty())
        throw unreadable();
    // A zombie has exited; only its parent has not collected it yet.
    if ((*state)[0] == 'Z' || (*state)[0] == 'X')
        return std::nullopt;
    std::uint64_t ticks = 0;
    auto [end, error] = std::from_chars(start->data(), start->data() + start->size(), ticks);
    long perSecond = clockTicksPerSecond();
    if (error != std::errc() || end != start->data() + start->size() || perSecond <= 0)
        throw unreadable();
    auto hz = static_cast<std::uint64_t>(perSecond);
    return ProcessIdentity{ticks / hz, (ticks % hz) * 1'000'000 / hz};
}

// The byte range allowed at position `k` (1-based after the lead) of a sequence led by `lead`.
static bool continuationFits(unsigned char lead, std::size_t k, unsigned char next) {
    unsigned char low = 0x80, high = 0xBF;
    if (k == 1 && lead == 0xE0)
        low = 0xA0; // overlong
    if (k == 1 && lead == 0xED)
        high = 0x9F; // surrogates
    if (k == 1 && lead == 0xF0)
        low = 0x90; // overlong
    if (k == 1 && lead == 0xF4)
        high = 0x8F; // beyond U+10FFFF
    return next >= low && next <= high;
}

// Decodes bytes as UTF-8; each maximal invalid subsequence becomes one U+FFFD.
static std::string decodeUtf8Lossy(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
        std::size_t fitting = length > 0 ? 1 : 0;
        while (fitting > 0 && fitting < length && i + fitting < bytes.size() &&
               continuationFits(lead, fitting, static_cast<unsigned char>(bytes[i + fitting])))
            ++fitting;
        if (length > 0 && fitting == length) {
            text.append(bytes.substr(i, length));
        } else {
            text.append(kReplacement);
        }
        i += std::max<std::size_t>(fitting, 1);
    }
    return text;
}

std::optional<std::string> executablePathOfProcess(std::int32_t pid) {
    if (pid <= 0)
        return std::nullopt;
    std::array<char, PATH_MAX> buffer{};
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (length <= 0)
        return std::nullopt;
    std::string_view bytes(buffer.data(), static_cast<std::size_t>(length));
    bytes = bytes.substr(0, bytes.find('\0'));
    return decodeUtf8Lossy(bytes);
}

std::string currentExecutablePath() {
    std::array<char, PATH_MAX> buffer{};
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0)
        throw platformFailure("Cannot read", "/proc/self/exe");
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

} // namespace InstallerCore
