#pragma once
// Replacing a file atomically: a new version is written under a temporary name
// in the target's folder and then moved over the target in one step, so a full
// disk or a crash leaves either the old file or the new one, never a torn one.
// Threads: every function may be called from any thread; two writers of the
// same target race as they would with any rename.
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace varnel::platform {

// Every temporary file made here is removed when the process is ended by
// SIGINT or SIGTERM while it exists, once remove_temporaries_on_interrupt
// has been called (at the start of main; the process then ends as the
// signal would have ended it). A temporary file that the caller removes
// itself is let go of with remove_temporary.
void remove_temporaries_on_interrupt();
void remove_temporary(const std::filesystem::path& temporary) noexcept;
// The same removal at once, for a program that ends without waiting for a
// writer (the window closed during an export).
void remove_temporaries_now() noexcept;

// Removes, in `folder`, the temporary files of earlier writers of each of
// `targets` (file names): ".<name>.<digits>.tmp", left behind by a process
// that was killed. What cannot be removed stays.
void remove_stale_temporaries(const std::filesystem::path& folder,
                              std::initializer_list<std::string_view> targets) noexcept;

// Creates a new, empty file with an unused name (".<target name>.<random>.tmp")
// in the folder of `target` and returns its path. The file gets the ordinary
// permissions of a new file. Throws std::filesystem::filesystem_error with the
// system's error and `failure_text` as its description.
std::filesystem::path create_temporary_beside(const std::filesystem::path& target,
                                              const std::string& failure_text);

// Moves `replacement` over `target` in one step, replacing an existing file;
// on Windows the move is written through to the disk before it returns. On
// failure both files stay as they were and std::filesystem::filesystem_error
// carries the system's error and `failure_text`.
void replace_file(const std::filesystem::path& replacement, const std::filesystem::path& target,
                  const std::string& failure_text);

// Writes `bytes` to a temporary file beside `target`, flushes it to the disk
// and moves it over `target`. On any failure the temporary file is removed,
// `target` is left as it was and std::filesystem::filesystem_error carries
// the system's error, `failure_text` and `target`.
void write_file_replacing(const std::filesystem::path& target, std::string_view bytes,
                          const std::string& failure_text);

// The same for what `write` puts into the stream it is given, which goes
// out to the temporary file as it comes, so no whole copy is ever held. A
// failure of the stream (a full disk) stops at once with the system's error;
// an exception from `write` removes the temporary file and propagates.
void stream_file_replacing(const std::filesystem::path& target, const std::function<void(std::ostream&)>& write,
                           const std::string& failure_text);

// A file written in full beside its target under a temporary name, for a
// caller that decides when it takes its name: put_in_place moves it over the
// target (replace_file); one never put in place is removed.
class PendingFile {
 public:
  PendingFile(std::filesystem::path temporary, std::filesystem::path target, std::string failure_text)
      : temporary_(std::move(temporary)), target_(std::move(target)), failure_text_(std::move(failure_text)) {}
  PendingFile(PendingFile&& other) noexcept
      : temporary_(std::move(other.temporary_)),
        target_(std::move(other.target_)),
        failure_text_(std::move(other.failure_text_)) {
    other.temporary_.clear();
  }
  PendingFile& operator=(PendingFile&&) = delete;
  ~PendingFile();
  void put_in_place();

 private:
  std::filesystem::path temporary_;
  std::filesystem::path target_;
  std::string failure_text_;
};
// stream_file_replacing up to, not including, the move over `target`.
PendingFile stream_file_beside(const std::filesystem::path& target, const std::function<void(std::ostream&)>& write,
                               const std::string& failure_text);

// The same for a text: its line feeds are written in the platform's
// text-file form, CR LF on Windows and LF elsewhere.
void write_text_file_replacing(const std::filesystem::path& target, std::string_view text,
                               const std::string& failure_text);

}  // namespace varnel::platform
