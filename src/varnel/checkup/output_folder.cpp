/*
 * Creates the folder a check-up writes into, under a name built from a company text, a time stamp
 * and a counter. The overloads without a time read the clock and pass it on, and those without a
 * parent derive one from the source, so the naming loop exists once. Creating the folder is itself
 * the test that a name is free, which leaves no gap between a check and the creation.
 */
#include "varnel/checkup/output_folder.hpp"

#include <stdexcept>

#include "varnel/format/company.hpp"
#include "varnel/platform/new_folder.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/results/output_folder_name.hpp"

namespace fs = std::filesystem;

namespace varnel::checkup {

// Without the trim, "/data/a/" would give "/data/a" as parent and the outputs would land inside
// the scanned folder.
fs::path output_parent(const fs::path& given_source) {
  const fs::path source = platform::without_trailing_separator(given_source);
  // A root such as "/" or "C:\" is its own parent.
  return source.has_relative_path() ? source.parent_path() : source;
}

std::error_code folder_creation_refused(const fs::path& parent) {
  // A name no output takes; taken only when another check-up probes now.
  for (int attempt = 0; attempt < MAX_OUTPUT_FOLDER_TRIES; ++attempt) {
    const fs::path probe = parent / (".varnel-write-check-" + std::to_string(attempt));
    try {
      if (platform::create_new_folder(probe) == platform::NewFolder::TAKEN) continue;
    } catch (const fs::filesystem_error& error) {
      return error.code();
    }
    // A probe that cannot be removed does not change the answer; its name then counts as taken and
    // a later call moves on to the next number.
    std::error_code ignored;
    fs::remove(probe, ignored);
    return {};
  }
  return std::make_error_code(std::errc::file_exists);
}

fs::path build_output_folder(const fs::path& source, const std::optional<std::string>& company_name,
                             std::time_t now) {
  return build_output_folder_in(output_parent(source), source, company_name, now);
}

fs::path build_output_folder_in(const fs::path& parent, const fs::path& given_source,
                                const std::optional<std::string>& company_name, std::time_t now) {
  const fs::path source = platform::without_trailing_separator(given_source);
  results::OutputFolderName name;
  // Named as the report names the company: the name given, else the folder's.
  const std::optional<std::string_view> company =
      company_name ? std::optional<std::string_view>(*company_name) : std::nullopt;
  name.name = results::sanitize_folder_name(resolve_company_text(company, source));
  // Taken once, so every retry keeps the same stamp and differs only in counter or shortened name.
  name.time_stamp = results::folder_time_stamp(now);
  fs::path candidate;
  for (int tries = 0; tries < MAX_OUTPUT_FOLDER_TRIES; ++tries) {
    // Checked on each pass because a growing counter can lengthen the name past the limit.
    bool too_long = platform::name_units(name.text()) > platform::MAX_NAME_UNITS;
    if (!too_long) {
      candidate = parent / platform::path_from_text(name.text());
      const platform::NewFolder outcome = platform::create_new_folder(candidate);
      if (outcome == platform::NewFolder::CREATED) return candidate;
      if (outcome == platform::NewFolder::TAKEN) ++name.counter;
      // The file system may refuse a name that passed the check above; both cases shorten the
      // name, keep the counter and use up one try.
      too_long = outcome == platform::NewFolder::NAME_TOO_LONG;
    }
    if (too_long) {
      name.name = results::shortened_folder_name(name.name);
      if (name.name.empty()) break;
    }
  }
  throw std::runtime_error(std::string(OUTPUT_FOLDER_REFUSED) + platform::path_text(parent) + " 中试过的名称都已被占用或过长（最后一个是 " +
                           name.text() + "）");
}

fs::path build_output_folder(const fs::path& source, const std::optional<std::string>& company_name) {
  return build_output_folder(source, company_name, std::time(nullptr));
}

fs::path build_output_folder_in(const fs::path& parent, const fs::path& source,
                                const std::optional<std::string>& company_name) {
  return build_output_folder_in(parent, source, company_name, std::time(nullptr));
}

}  // namespace varnel::checkup
