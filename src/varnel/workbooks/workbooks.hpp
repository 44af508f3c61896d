#pragma once
// The rectification workbook and the full inventory workbook of one scan,
// built in memory and saved side by side.
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "varnel/types/scan_result.hpp"
#include "varnel/workbooks/sheet_model.hpp"
#include "varnel/workbooks/xlsx_writer.hpp"

namespace varnel::workbooks {

inline constexpr std::string_view RECTIFICATION_FILE_NAME = "文档整改清单.xlsx";
inline constexpr std::string_view INVENTORY_FILE_NAME = "完整文档台账.xlsx";

inline constexpr std::string_view OVERVIEW_SHEET = "整改概览";
inline constexpr std::string_view LIST_SHEET = "整改清单";
inline constexpr std::string_view INVENTORY_SHEET = "完整文档台账";

// "0.00" MB: the size column's number format.
inline constexpr std::string_view SIZE_FORMAT = "0.00 \"MB\"";
inline constexpr std::string_view DATE_TIME_FORMAT = "yyyy-mm-dd hh:mm";

// The wall-clock date-time of ISO 8601 text with its offset dropped
// ("2024-05-01T09:30:45+08:00" → 2024-05-01 09:30:45). Throws
// std::invalid_argument for text of another shape.
DateTime local_date_time(std::string_view iso_text);

// The format's last row; a sheet's records past it continue on sheets named
// continuation_sheet_name(name, 2), (…, 3), … that repeat its title rows,
// header and layout.
inline constexpr int SHEET_LAST_ROW = 1'048'576;
inline constexpr std::size_t SHEET_NAME_LIMIT = 31;  // characters
// "完整文档台账 (2)": the name cut by whole characters to keep within the limit.
std::string continuation_sheet_name(std::string_view name, int number);

// The record sheets stream their rows from `result` when saved, so the
// workbook must not outlive it. `last_row` is the last row a sheet may hold
// (lowered by tests).
Workbook create_rectification_workbook(const ScanResult& result, const std::string& company_name,
                                       int last_row = SHEET_LAST_ROW);
Workbook create_inventory_workbook(const ScanResult& result, const std::string& company_name,
                                   int last_row = SHEET_LAST_ROW);
Workbook create_rectification_workbook(const ScanResult&& result, const std::string& company_name,
                                       int last_row = SHEET_LAST_ROW) = delete;
Workbook create_inventory_workbook(const ScanResult&& result, const std::string& company_name,
                                   int last_row = SHEET_LAST_ROW) = delete;

// Saves both workbooks into `output_folder` (as
// platform::create_output_folder leaves it), opens each again to make sure it
// reads, and returns their absolute paths (rectification, inventory).
// save_workbooks is write_workbooks and then put_workbooks_in_place.
std::pair<std::filesystem::path, std::filesystem::path> export_workbooks(
    const ScanResult& result, const std::filesystem::path& output_folder,
    std::optional<std::string_view> company_name);
// The same into a folder already created, for a company text already
// resolved (resolve_company_text).
std::pair<std::filesystem::path, std::filesystem::path> save_workbooks(
    const ScanResult& result, const std::filesystem::path& folder, const std::string& company,
    int last_row = SHEET_LAST_ROW);

// Both workbooks written in full beside their names, not yet in place, and
// what failed in the writing of each.
struct WrittenWorkbooks {
  std::filesystem::path rectification_path;
  std::filesystem::path inventory_path;
  std::optional<PendingWorkbook> rectification;  // absent when it failed
  std::optional<PendingWorkbook> inventory;
  std::exception_ptr rectification_failure;
  std::exception_ptr inventory_failure;
};
// Builds and writes the two at the same time, on the calling thread and one
// other (`result` is only read). Fails only where a thread cannot be started.
WrittenWorkbooks write_workbooks(const ScanResult& result, const std::filesystem::path& folder,
                                 const std::string& company, int last_row = SHEET_LAST_ROW);
// Gives them their names, the rectification workbook first (its failure
// leaves no inventory workbook), rethrowing the first failure met, then
// opens each again; returns the paths as save_workbooks does.
std::pair<std::filesystem::path, std::filesystem::path> put_workbooks_in_place(WrittenWorkbooks& written);

}  // namespace varnel::workbooks
