#pragma once
// The name of an output folder, "Varnel结果_<name>_<yyyymmdd_hhmmss>" with
// "_2", "_3", … when the name was taken: written by the check-up that makes
// the folder and read back by the next one, which looks for its previous
// result among the folders so named.
// Threads: any thread; values only.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::results {

// A name usable as one folder name on every desktop: blanks at both ends
// removed, < > : " / \ | ? * and control characters replaced by "_", dots
// and blanks at the end removed, at most 60 characters; "企业" when nothing
// is left.
std::string sanitize_folder_name(std::string_view value);
// A name of sanitize_folder_name (not empty) one character shorter, and
// again without dots and blanks at its end: "" when nothing is left.
std::string shortened_folder_name(std::string_view name);

// "20240501_093000": the local time `now` as the name's time stamp.
std::string folder_time_stamp(std::time_t now);

struct OutputFolderName {
  std::string name;        // cleaned by sanitize_folder_name when made here
  std::string time_stamp;  // eight digits, "_", six digits
  long counter = 1;        // 1: no suffix; 2, 3, …: "_2", "_3", …

  // The folder name as text.
  std::string text() const;
  // The parts of a folder name of this form, with any name part (a folder
  // made by hand may hold what sanitize_folder_name would have replaced,
  // but never a control character) and any counter of one to nine digits;
  // nothing for any other name.
  static std::optional<OutputFolderName> parse(std::string_view text);
};

}  // namespace varnel::results
