#include "varnel/platform/replace_file.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cwchar>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

#include "varnel/platform/paths.hpp"

#ifdef _WIN32
#include <windows.h>

#include "varnel/platform/library_names.hpp"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace varnel::platform {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& failure_text, const fs::path& path, std::error_code code) {
  throw fs::filesystem_error(failure_text, path, code);
}

// The last system error of the calling thread, in the category that gives
// its message in the system's words.
std::error_code last_error() {
#ifdef _WIN32
  return std::error_code(static_cast<int>(::GetLastError()), std::system_category());
#else
  return std::error_code(errno, std::generic_category());
#endif
}

// The temporary files that exist now, for a signal handler to remove: fixed
// slots of plain characters, since a handler may neither allocate nor lock.
// A slot is claimed (1), filled, then published (2); freed (0) when the file
// was moved or removed. The only state of the process that outlives a call,
// as a signal's cleanup needs.
constexpr std::size_t TEMPORARY_SLOTS = 16;
constexpr std::size_t TEMPORARY_PATH_LIMIT = 4096;
struct TemporarySlot {
  std::atomic<int> state{0};
  fs::path::value_type path[TEMPORARY_PATH_LIMIT];
};
TemporarySlot temporary_slots[TEMPORARY_SLOTS];

void track_temporary(const fs::path& path) noexcept {
  const auto& native = path.native();
  if (native.size() >= TEMPORARY_PATH_LIMIT) return;  // removed by the next run's cleanup instead
  for (TemporarySlot& slot : temporary_slots) {
    int free = 0;
    if (!slot.state.compare_exchange_strong(free, 1)) continue;
    std::copy(native.begin(), native.end(), slot.path);
    slot.path[native.size()] = 0;
    slot.state.store(2);
    return;
  }
}

void untrack_temporary(const fs::path& path) noexcept {
  const auto& native = path.native();
  for (TemporarySlot& slot : temporary_slots)
    if (slot.state.load() == 2 && native.compare(slot.path) == 0) {
      slot.state.store(0);
      return;
    }
}

// Only calls a signal handler may make.
void unlink_tracked() noexcept {
  for (TemporarySlot& slot : temporary_slots)
    if (slot.state.load() == 2) {
#ifdef _WIN32
      ::_wunlink(slot.path);
#else
      ::unlink(slot.path);
#endif
    }
}

extern "C" void remove_temporaries_and_end(int signal_number) {
  unlink_tracked();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// A target "out/a.html" with the number 42 gives "out/.a.html.42.tmp". The name stays in the
// target's folder because a POSIX rename cannot cross file systems.
fs::path temporary_name(const fs::path& target, std::random_device& entropy) {
  fs::path name = target.filename();
  name += ".";
  name += std::to_string(entropy());
  name += ".tmp";
  return target.parent_path() / (fs::path(".") += name);
}

// An open file, written through the platform's own calls.
class NewFile {
 public:
  // Creates a file that did not exist under an unused temporary name.
  NewFile(const fs::path& target, const std::string& failure_text) {
    std::random_device entropy;
    for (int attempt = 0;; ++attempt) {
      path_ = temporary_name(target, entropy);
#ifdef _WIN32
      handle_ = ::CreateFileW(system_path(path_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
      if (handle_ != INVALID_HANDLE_VALUE) {
        track_temporary(path_);
        return;
      }
      const bool taken = ::GetLastError() == ERROR_FILE_EXISTS;
#else
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        track_temporary(path_);
        return;
      }
      const bool taken = errno == EEXIST;
#endif
      // Another name is tried only when this one was taken.
      if (!taken || attempt > 100) fail(failure_text, target, last_error());
    }
  }
  ~NewFile() { close(); }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  const fs::path& path() const { return path_; }

  // A call may accept fewer bytes than offered, so the view is shortened by the count written and
  // the rest is sent again. Empty input makes no call and succeeds.
  std::error_code write(std::string_view bytes) {
    while (!bytes.empty()) {
#ifdef _WIN32
      constexpr std::size_t max_chunk = 1u << 30;
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(bytes.size() < max_chunk ? bytes.size() : max_chunk);
      if (!::WriteFile(handle_, bytes.data(), chunk, &written, nullptr)) return last_error();
#else
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return last_error();
      }
#endif
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
  }

  // Flushes the data to the disk, so the rename cannot land before it.
  std::error_code flush() {
#ifdef _WIN32
    if (!::FlushFileBuffers(handle_)) return last_error();
#else
    if (::fsync(fd_) != 0) return last_error();
#endif
    return {};
  }

  // The handle is marked closed even when the system reports an error, so a second call, such as
  // the destructor's, does nothing and returns success.
  std::error_code close() {
#ifdef _WIN32
    if (handle_ == INVALID_HANDLE_VALUE) return {};
    const bool closed = ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
#else
    if (fd_ < 0) return {};
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
#endif
    return closed ? std::error_code() : last_error();
  }

 private:
  fs::path path_;
#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
};

// A stream's buffer that writes into a NewFile, keeping the first failure.
class NewFileBuffer final : public std::streambuf {
 public:
  explicit NewFileBuffer(NewFile& file) : file_(file), buffer_(1 << 20) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  const std::error_code& error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    if (error_) return false;
    error_ = file_.write(std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return !error_;
  }

  NewFile& file_;
  std::vector<char> buffer_;
  std::error_code error_;
};

// Flushes and closes `file`; on failure removes it and throws.
void finish_writing(NewFile& file, std::error_code error, const fs::path& target, const std::string& failure_text) {
  if (!error) error = file.flush();
  if (const auto closed = file.close(); !error) error = closed;
  if (!error) return;
  remove_temporary(file.path());
  fail(failure_text, target, error);
}

// The same, then moves it over `target`.
void finish_replacing(NewFile& file, std::error_code error, const fs::path& target, const std::string& failure_text) {
  finish_writing(file, error, target, failure_text);
  PendingFile(file.path(), target, failure_text).put_in_place();
}

}  // namespace

void remove_temporaries_on_interrupt() {
  std::signal(SIGINT, remove_temporaries_and_end);
  std::signal(SIGTERM, remove_temporaries_and_end);
}

void remove_temporaries_now() noexcept { unlink_tracked(); }

void remove_temporary(const fs::path& temporary) noexcept {
  std::error_code ignored;
  fs::remove(temporary, ignored);
  untrack_temporary(temporary);
}

void remove_stale_temporaries(const fs::path& folder, std::initializer_list<std::string_view> targets) noexcept {
  using Text = fs::path::string_type;
  try {
    const Text dot = fs::path(".").native();
    const Text tmp = fs::path(".tmp").native();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const Text name = it->path().filename().native();
      for (const std::string_view target : targets) {
        // ".<name>.<digits>.tmp", and libzip's copy of one while it rewrote
        // it: the same with "." and six more characters.
        const Text prefix = dot + path_from_text(std::string(target)).native() + dot;
        if (!name.starts_with(prefix)) continue;
        std::size_t at = prefix.size();
        while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
        if (at == prefix.size() || name.compare(at, tmp.size(), tmp) != 0) continue;
        const std::size_t rest = name.size() - at - tmp.size();
        if (rest != 0 && !(rest == 7 && name[at + tmp.size()] == '.')) continue;
        std::error_code ignored;
        if (it->is_regular_file(ignored) && !it->is_symlink(ignored)) fs::remove(it->path(), ignored);
      }
    }
  } catch (...) {
    // A name that cannot be converted, or no memory: what is left stays.
  }
}

fs::path create_temporary_beside(const fs::path& target, const std::string& failure_text) {
  NewFile file(target, failure_text);
  if (const auto error = file.close()) {
    remove_temporary(file.path());
    fail(failure_text, target, error);
  }
  return file.path();
}

void replace_file(const fs::path& replacement, const fs::path& target, const std::string& failure_text) {
#ifdef _WIN32
  // fs::path holds UTF-16 on Windows, so names outside the ANSI code page
  // survive the move.
  if (!::MoveFileExW(system_path(replacement).c_str(), system_path(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    fail(failure_text, target, last_error());
#else
  if (::rename(replacement.c_str(), target.c_str()) != 0) fail(failure_text, target, last_error());
#endif
  untrack_temporary(replacement);
}

void write_file_replacing(const fs::path& target, std::string_view bytes, const std::string& failure_text) {
  NewFile file(target, failure_text);
  finish_replacing(file, file.write(bytes), target, failure_text);
}

PendingFile::~PendingFile() {
  if (!temporary_.empty()) remove_temporary(temporary_);
}

void PendingFile::put_in_place() {
  replace_file(temporary_, target_, failure_text_);
  temporary_.clear();
}

PendingFile stream_file_beside(const fs::path& target, const std::function<void(std::ostream&)>& write,
                               const std::string& failure_text) {
  NewFile file(target, failure_text);
  NewFileBuffer buffer(file);
  std::ostream out(&buffer);
  try {
    write(out);
    out.flush();
  } catch (...) {
    file.close();
    remove_temporary(file.path());
    throw;
  }
  // A failed stream without a system error of its own (a writer's refusal).
  std::error_code error = buffer.error();
  if (!error && !out) error = std::make_error_code(std::errc::io_error);
  finish_writing(file, error, target, failure_text);
  return PendingFile(file.path(), target, failure_text);
}

void stream_file_replacing(const fs::path& target, const std::function<void(std::ostream&)>& write,
                           const std::string& failure_text) {
  stream_file_beside(target, write, failure_text).put_in_place();
}

void write_text_file_replacing(const fs::path& target, std::string_view text, const std::string& failure_text) {
#ifdef _WIN32
  std::string lines;
  lines.reserve(text.size() + text.size() / 32);
  for (const char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  write_file_replacing(target, lines, failure_text);
#else
  write_file_replacing(target, text, failure_text);
#endif
}

}  // namespace varnel::platform
