#pragma once
// Opening the file of a zip archive before libzip sees it: special files are
// refused without blocking and files that can never be zip archives are
// recognised by their first bytes. Threads: safe from any thread.
#include <cstdint>
#include <filesystem>
#include <string>

namespace varnel::ooxml {

// Opens `path` for reading as a C runtime file descriptor (wide path on
// Windows) and returns it with the file's size. Never blocks on a pipe.
// Throws std::filesystem::filesystem_error for a file that cannot be opened
// and "operation not permitted" for an entry that is not a regular file, and
// ReadFailure "BadZipFile" for an empty file or an OLE2 compound file
// (encrypted or legacy Office), which can never be a zip archive.
//
// A file of up to WHOLE_READ_BYTES comes back read whole (one read, no
// descriptor left open): libzip then reads its directory and members from
// memory instead of seeking and reading the file piece by piece.
inline constexpr std::uint64_t WHOLE_READ_BYTES = 8 * 1024 * 1024;
struct ArchiveFile {
  int descriptor;       // -1 when the file was read whole
  std::uint64_t size;
  std::string bytes;    // the whole file when `descriptor` is -1
};
ArchiveFile open_archive_file(const std::filesystem::path& path);
// The same for a file its caller has read whole already: the same failures
// for an empty file or a compound file, and the bytes handed on.
ArchiveFile archive_of_bytes(std::string bytes);

// Closes a descriptor that libzip did not take over.
void close_archive_file(int descriptor) noexcept;

}  // namespace varnel::ooxml
