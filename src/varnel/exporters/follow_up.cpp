#include "varnel/exporters/follow_up.hpp"

#include "varnel/compare/progress_page.hpp"
#include "varnel/report/page.hpp"

namespace fs = std::filesystem;

namespace varnel::exporters {

FollowUp prepare_follow_up(const ScanResult& result, std::optional<results::StoredResult> previous) {
  FollowUp follow_up;
  follow_up.hashes = results::content_hashes(result);
  if (previous) {
    follow_up.comparison =
        compare::compare_results(previous->result, previous->content_hashes, result, follow_up.hashes);
    follow_up.previous = std::move(previous);
  }
  return follow_up;
}

FollowUpFiles write_follow_up(const ScanResult& result, const fs::path& folder,
                              const std::string& company, const FollowUp* given) {
  const FollowUp own = given ? FollowUp{} : prepare_follow_up(result, std::nullopt);
  const FollowUp& follow_up = given ? *given : own;

  FollowUpFiles files;
  files.result_file =
      results::write_result_file(folder, {result, follow_up.hashes, results::current_scan_time()});
  if (follow_up.comparison && follow_up.previous) {
    const compare::PageTexts texts{company, report::scanned_folder_name(result),
                                   compare::date_of_scan_time(follow_up.previous->scanned_at), report::today_text()};
    files.progress_page = compare::export_progress_page(*follow_up.comparison, texts, folder);
  }
  return files;
}

}  // namespace varnel::exporters
