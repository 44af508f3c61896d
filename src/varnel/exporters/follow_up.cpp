#include "varnel/exporters/follow_up.hpp"

#include "varnel/compare/progress_page.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/report/page.hpp"

namespace fs = std::filesystem;

namespace varnel::exporters {

std::string refusal_line(const results::Refusal& refusal) { return "未与上次对比：" + refusal.reason; }

FollowUp prepare_follow_up(const ScanResult& result, std::optional<results::ReadOutcome> previous) {
  FollowUp follow_up;
  follow_up.own_digests = results::digests_read_now(result);
  if (!previous) return follow_up;
  if (auto* stored = std::get_if<PreviousResult>(&*previous)) {
    follow_up.comparison = compare::compare_results(*stored, result, follow_up.digests(result));
    follow_up.previous_scanned_at = std::move(stored->scanned_at);
  } else {
    follow_up.refusal_line = refusal_line(std::get<results::Refusal>(*previous));
  }
  return follow_up;
}

FollowUpFiles write_follow_up(const ScanResult& result, const fs::path& folder,
                              const std::string& company, const FollowUp* given) {
  const FollowUp own = given ? FollowUp{} : prepare_follow_up(result, std::nullopt);
  const FollowUp& follow_up = given ? *given : own;

  FollowUpFiles files;
  files.result_file =
      results::write_result_file(folder, {result, follow_up.digests(result), results::current_scan_time()});
  if (follow_up.comparison) {
    const compare::PageTexts texts{company, report::scanned_folder_name(result),
                                   compare::date_of_scan_time(follow_up.previous_scanned_at), report::today_text()};
    files.progress_page = compare::export_progress_page(*follow_up.comparison, texts, folder);
  } else {
    // A reused folder keeps no page of an earlier comparison beside this scan's outputs.
    std::error_code ignored;
    fs::remove(folder / platform::path_from_text(std::string(compare::PROGRESS_PAGE_FILE_NAME)), ignored);
  }
  return files;
}

}  // namespace varnel::exporters
