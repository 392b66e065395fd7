// Reading request and record files, and writing files of a transaction durably.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "InstallRecords.h"

namespace InstallerCore {

// Largest request or record file the reader accepts.
inline constexpr std::size_t kMaxRecordFileSize = 16384;

// Reads a request or record file: it must be a regular file, not a symbolic link, of at most
// kMaxRecordFileSize bytes ("Invalid installer record"); then it is decoded strictly. Record is
// InstallRequest or InstallRecord.
template <typename Record>
Record read(const std::string& path);
template <>
InstallRequest read<InstallRequest>(const std::string& path);
template <>
InstallRecord read<InstallRecord>(const std::string& path);

// Replaces `destination` atomically with `bytes` (temporary file in the same directory, fsync,
// rename, fsync of the directory). Returns once content and directory entry are on stable
// storage; "Cannot synchronize transaction directory" when the directory cannot be synchronised.
void durableWrite(std::string_view bytes, const std::string& destination);

} // namespace InstallerCore
