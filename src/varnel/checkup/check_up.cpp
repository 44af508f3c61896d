#include "varnel/checkup/check_up.hpp"

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "varnel/checkup/output_folder.hpp"
#include "varnel/format/summary.hpp"
#include "varnel/platform/directory_listing.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/results/output_folder_name.hpp"

namespace fs = std::filesystem;

namespace varnel::checkup {

namespace {

ScanResult scan(const fs::path& folder, const CheckUpOptions& options, const CheckUpProgress& progress,
                const KnownDocuments* known, recheck::DocumentCacheWriter* cache) {
  ScanOptions scan_options;
  scan_options.known = known;
  if (cache) scan_options.examined = [cache](const ExaminedDocument& document) { cache->add(document); };
  scan_options.parse_content = options.parse_content;
  scan_options.jobs = options.jobs;
  scan_options.stop = options.stop;
  scan_options.progress_callback = progress.scan;
  scan_options.walk_progress = progress.walk;
  return scan_folder(folder, scan_options);
}

std::optional<std::string_view> company_of(const CheckUpOptions& options) {
  if (!options.company_name || options.company_name->empty()) return std::nullopt;
  return *options.company_name;
}

std::optional<recheck::DocumentCache> cache_in(const fs::path& folder, const fs::path& root) {
  auto read = recheck::DocumentCache::read(folder / platform::path_from_text(std::string(recheck::CACHE_FILE_NAME)),
                                           root);
  if (auto* cache = std::get_if<recheck::DocumentCache>(&read)) return std::move(*cache);
  return std::nullopt;
}

// The newest output folder in `parent` whose cache was written for `root`.
std::optional<recheck::DocumentCache> cache_beside(const fs::path& parent, const fs::path& root) {
  std::vector<std::tuple<std::string, long, fs::path>> candidates;  // the greatest is the newest
  std::vector<platform::ListedEntry> entries;
  platform::list_directory(parent, entries);  // what could be listed is looked at
  for (const platform::ListedEntry& entry : entries) {
    if (!entry.directory || entry.link) continue;
    const fs::path path(entry.path);
    if (const auto name = results::OutputFolderName::parse(platform::path_text(path.filename())))
      candidates.emplace_back(name->time_stamp, name->counter, path);
  }
  std::sort(candidates.begin(), candidates.end(), std::greater<>());
  for (const auto& candidate : candidates)
    if (auto cache = cache_in(std::get<2>(candidate), root)) return cache;
  return std::nullopt;
}

// The cache writer of a check-up that leaves one, when it can be made.
std::unique_ptr<recheck::DocumentCacheWriter> cache_writer(const fs::path& root, const CheckUpOptions& options) {
  if (!options.parse_content || options.output == Place::NONE) return nullptr;
  try {
    return std::make_unique<recheck::DocumentCacheWriter>(root);
  } catch (const std::exception&) {
    return nullptr;  // no cache: the next check-up reads every file
  }
}

void take(results::ReadOutcome outcome, PreviousResult& previous) {
  if (auto* stored = std::get_if<varnel::PreviousResult>(&outcome))
    previous.stored = std::move(*stored);
  else
    previous.refusal = std::move(std::get<results::Refusal>(outcome).reason);
}

}  // namespace

std::optional<recheck::DocumentCache> find_known_documents(const fs::path& root, const CheckUpOptions& options) try {
  if (!options.parse_content || options.full_read) return std::nullopt;
  switch (options.previous) {
    case Place::NONE:
      return std::nullopt;
    case Place::NAMED: {
      std::error_code ec;
      const fs::path named = platform::expand_user(options.previous_result);
      return cache_in(fs::is_directory(named, ec) ? named : named.parent_path(), root);
    }
    case Place::BESIDE:
      return cache_beside(options.output_parent.empty() ? root.parent_path() : options.output_parent, root);
  }
  return std::nullopt;
} catch (const std::exception&) {
  return std::nullopt;  // a cache that cannot be looked for is none: the files are read
}

PreviousResult find_previous(const fs::path& root, const CheckUpOptions& options) {
  PreviousResult previous;
  switch (options.previous) {
    case Place::NONE:
      break;
    case Place::BESIDE:
      if (auto found = options.output_parent.empty() ? results::find_previous_result(root)
                                                     : results::find_previous_result(root, options.output_parent))
        take(std::move(*found), previous);
      break;
    case Place::NAMED:
      take(results::read_previous_result(options.previous_result, root), previous);
      break;
  }
  return previous;
}

std::optional<exporters::ExportedFiles> export_outputs(const fs::path& folder, const ScanResult& result,
                                                       const CheckUpOptions& options) {
  if (options.output == Place::NONE) return std::nullopt;
  const fs::path output = options.output == Place::NAMED ? options.output_folder
                           : options.output_parent.empty()
                               ? build_output_folder(folder, options.company_name)
                               : build_output_folder_in(options.output_parent, folder, options.company_name);
  return exporters::export_scan_result(result, output, company_of(options));
}

CheckUp check_up(const fs::path& folder, const CheckUpOptions& options, const CheckUpProgress& progress) {
  CheckUp done;
  // A named previous result is read and checked before the scan, so that a
  // refusal is heard at once rather than after a long scan. One found beside
  // the folder is looked for after it; it is refused only when it could not
  // be read at all (its size, the memory left), and that is told at the end.
  const fs::path root = resolve_scan_root(folder);
  PreviousResult previous;
  if (options.previous == Place::NAMED) {
    previous = find_previous(root, options);
    if (previous.refusal && progress.refused) progress.refused(*previous.refusal);
    done.refusal = std::move(previous.refusal);
  }
  std::unique_ptr<recheck::DocumentCacheWriter> cache = cache_writer(root, options);
  {
    // Let go of once the scan is done: it is as large as the earlier scan's documents.
    const std::optional<recheck::DocumentCache> known = find_known_documents(root, options);
    done.result = std::make_shared<const ScanResult>(scan(folder, options, progress, known ? &*known : nullptr,
                                                          cache.get()));
  }
  const ScanResult& result = *done.result;
  if (options.previous == Place::BESIDE) {
    previous = find_previous(result.root, options);
    done.refusal = std::move(previous.refusal);
  }

  try {
    if (options.output != Place::NONE && progress.phase) progress.phase(PHASE_WRITING, WRITING_PERCENT);
    done.files = export_outputs(folder, result, options);
    done.follow_up = exporters::follow_up(result, previous.stored, done.files ? &*done.files : nullptr,
                                          company_of(options));
  } catch (const fs::filesystem_error& error) {
    throw ExportFailed(error);
  }
  if (cache && done.files) try {
      cache->keep(done.files->folder);
    } catch (const std::exception&) {
      // Without it the next check-up reads every file; the outputs are all here.
    }
  return done;
}

}  // namespace varnel::checkup
