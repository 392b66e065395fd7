// The "phase" file of an install: made before the hand-off, rewritten in place afterwards.
#pragma once

#include <string>
#include <string_view>

#include "UniqueFd.h"

namespace InstallerCore {

// Install's progress record. It is created empty before "accepted" is written, with the space
// its values need already allocated, and every later value overwrites it in place: once the
// host has been told to quit, a disk that has filled up meanwhile cannot stop it being written.
class PhaseFile {
public:
    // Creates the empty file at `path` (or empties the one an install that never handed off
    // left), reserves its space and makes its entry durable. Platform failures, or "Cannot
    // synchronize transaction directory".
    explicit PhaseFile(std::string path);

    // Replaces the content with `value` and forces it to stable storage; a platform failure
    // otherwise.
    void write(std::string_view value);

private:
    std::string m_path;
    Support::UniqueFd m_fd;
};

} // namespace InstallerCore
