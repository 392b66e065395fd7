// Whole-file reads and writes for the installer's tests.
#pragma once

#include <string>

namespace TestSupport {

// Replaces the file's contents; throws when the bytes did not all reach it.
void writeFile(const std::string& path, const std::string& bytes);
// The whole file; empty when it cannot be read.
std::string readFile(const std::string& path);

} // namespace TestSupport
