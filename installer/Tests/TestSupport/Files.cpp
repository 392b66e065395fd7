/*
 * Moves whole files between disk and strings in binary mode, so bytes pass unchanged.
 */
#include "Files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace TestSupport {

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes the buffer, so a late write error shows in the check below.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace TestSupport
