/*
 * Checks that a scan which takes results from a document cache gives the same answer as one that
 * reads the files. The fixture makes a folder of six documents; scan_keeping() scans it, hands the
 * examined documents to a writer and keeps the cache in a folder outside the scanned one. A test
 * then reads that cache back, puts it behind a counting KnownDocuments and scans again, comparing
 * the records with those of a scan without a cache. The last test alters the cache file or the
 * root and expects a refusal with its reason.
 */
#include "varnel/recheck/document_cache.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "varnel/models/issue_texts.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/platform/sha256.hpp"
#include "varnel/version.hpp"

namespace fs = std::filesystem;
using namespace varnel;
using varnel::recheck::DocumentCache;
using varnel::recheck::DocumentCacheWriter;

namespace {

// 2024-05-01: long before any cache a test writes.
constexpr std::int64_t OLD_TIME = 1'714'521'600;

// Counts what a scan took from the cache it is given.
class CountingKnown final : public KnownDocuments {
 public:
  explicit CountingKnown(const DocumentCache& cache) : cache_(cache) {}
  std::optional<Known> find(const fs::path::string_type& path, const platform::FileStatus& status) const override {
    auto known = cache_.find(path, status);
    if (known) ++taken;
    return known;
  }
  // find() is const, so the counter is mutable; being atomic, it also counts right when calls come
  // from several threads.
  mutable std::atomic<int> taken = 0;

 private:
  const DocumentCache& cache_;
};

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void write_bytes(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class DocumentCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = temp_.mkdir("资料");
    const std::vector<std::pair<std::string, std::string>> files = {
        {"资料/制度/员工手册.md", "# 员工手册\n\n考勤与报销的流程。联系电话 13812345678。\n"},
        {"资料/制度/员工手册_v2.md", "# 员工手册\n\n考勤与报销的流程，第二版。\n"},
        {"资料/仓库/说明.txt", "仓库管理的说明，包括入库、出库和盘点的要求。\n"},
        {"资料/仓库/说明 - 副本.txt", "仓库管理的说明，包括入库、出库和盘点的要求。\n"},
        {"资料/空文件.txt", ""},
        {"资料/数据.csv", "a,b\n1,2\n"},
    };
    // The files get an old time because one written in the same second as the cache would be read
    // again, not taken from it.
    for (const auto& [relative, text] : files) varnel::testing::set_mtime(temp_.write(relative, text), OLD_TIME);
    // The cache is tied to the resolved root, so writer and reader are given the same form of it.
    root_ = resolve_scan_root(folder_);
  }

  // A scan of the folder whose cache is kept in `out`.
  ScanResult scan_keeping(const fs::path& out, const KnownDocuments* known = nullptr) {
    DocumentCacheWriter writer(root_);
    ScanOptions options;
    options.known = known;
    // The writer is captured by reference: it outlives `options` and has the scan's documents
    // before keep() runs.
    options.examined = [&writer](const ExaminedDocument& document) { writer.add(document); };
    ScanResult result = scan_folder(folder_, options);
    fs::create_directories(out);
    writer.keep(out);
    return result;
  }
  fs::path cache_file(const fs::path& out) { return out / platform::path_from_text(std::string(recheck::CACHE_FILE_NAME)); }

  varnel::testing::TempDir temp_;
  fs::path folder_, root_;
};

TEST_F(DocumentCacheTest, AnUnchangedFolderIsTakenWholeFromTheCacheWithTheSameResult) {
  const fs::path out = temp_.path() / "out";
  const ScanResult first = scan_keeping(out);
  auto read = DocumentCache::read(cache_file(out), root_);
  ASSERT_TRUE(std::holds_alternative<DocumentCache>(read)) << std::get<DocumentCache::Refusal>(read).reason;
  const DocumentCache& cache = std::get<DocumentCache>(read);
  EXPECT_EQ(cache.size(), 6u);

  CountingKnown known(cache);
  const ScanResult again = scan_keeping(temp_.path() / "again", &known);
  EXPECT_EQ(known.taken, 6);
  EXPECT_EQ(again.records, first.records);
  EXPECT_EQ(again.knowledge_base_plans, first.knowledge_base_plans);
  // A cache written from a cache is the same cache.
  EXPECT_EQ(file_bytes(cache_file(temp_.path() / "again")).size(), file_bytes(cache_file(out)).size());
}

TEST_F(DocumentCacheTest, AFileIsTakenOnlyWhileItsSizeAndTimeAreUnchangedAndNotJustWritten) {
  const fs::path out = temp_.path() / "out";
  scan_keeping(out);
  varnel::testing::set_mtime(temp_.write("资料/仓库/说明.txt", "仓库管理的说明，包括入库、出库、盘点和检查的要求。\n"), OLD_TIME);  // size changed
  // Content and size stay; a time sixty seconds later is enough to have it read again.
  varnel::testing::set_mtime(folder_ / "制度" / "员工手册.md", OLD_TIME + 60);                                      // touched
  temp_.write("资料/新的.txt", "新写的说明。\n");
  // Written the same second as the cache that will keep it: read again next time.
  temp_.write("资料/数据.csv", "a,b\n3,4\n");
  auto read = DocumentCache::read(cache_file(out), root_);
  ASSERT_TRUE(std::holds_alternative<DocumentCache>(read));
  CountingKnown known(std::get<DocumentCache>(read));
  const ScanResult incremental = scan_keeping(temp_.path() / "again", &known);
  // Of the six cached files three no longer match: one by size, one by time, and the table,
  // rewritten with the same length of 8 bytes, by its new time.
  EXPECT_EQ(known.taken, 3);  // the v2 manual, the copy, the empty file
  const ScanResult full = scan_folder(folder_);
  EXPECT_EQ(incremental.records, full.records);
  EXPECT_EQ(incremental.knowledge_base_plans, full.knowledge_base_plans);

  auto next = DocumentCache::read(cache_file(temp_.path() / "again"), root_);
  ASSERT_TRUE(std::holds_alternative<DocumentCache>(next));
  CountingKnown later(std::get<DocumentCache>(next));
  scan_keeping(temp_.path() / "later", &later);
  EXPECT_EQ(later.taken, 5);  // all but the two files written just now
}

// A cache kept while one file could not be opened: it says so of that file.
class HeldWhenKept final : public KnownDocuments {
 public:
  HeldWhenKept(const DocumentCache& cache, fs::path held) : cache_(cache), held_(std::move(held)) {}
  std::optional<Known> find(const fs::path::string_type& path, const platform::FileStatus& status) const override {
    auto known = cache_.find(path, status);
    // The path is compared as native text, so `held` must be built from the resolved root, as the
    // scan's own paths are.
    if (known && path == held_.native()) {
      known->details.parse_status = "需特殊处理";
      known->details.parse_issue = std::string(ISSUE_ACCESS_DENIED);
      known->details.content_length = 0;
    }
    // The altered answer counts as found too, so a count of 6 does not mean that six answers were
    // used.
    if (known) ++found;
    return known;
  }
  mutable std::atomic<int> found = 0;

 private:
  const DocumentCache& cache_;
  fs::path held_;
};

TEST_F(DocumentCacheTest, AFileThatCouldNotBeOpenedThenIsReadAgain) {
  const fs::path out = temp_.path() / "out";
  scan_keeping(out);
  auto read = DocumentCache::read(cache_file(out), root_);
  ASSERT_TRUE(std::holds_alternative<DocumentCache>(read));
  HeldWhenKept known(std::get<DocumentCache>(read), root_ / "仓库" / "说明.txt");
  const ScanResult again = scan_keeping(temp_.path() / "again", &known);
  EXPECT_EQ(known.found, 6);
  const ScanResult full = scan_folder(folder_);
  EXPECT_EQ(again.records, full.records);
}

// The cache's bytes with the header's program version replaced, its digest
// made again: a cache another build wrote.
std::string with_version(std::string bytes, std::string_view version) {
  const std::string magic = "varnel-document-cache\n";
  // The magic text is followed by 8 bytes that are left as they are, then by the version's length
  // and its text.
  const std::size_t at = magic.size() + 8;
  const std::string old_version(VERSION);
  std::string length(4, '\0');
  // Four bytes, lowest first: for "0.0.1" the length 5 becomes 05 00 00 00.
  for (int i = 0; i < 4; ++i) length[i] = static_cast<char>((version.size() >> (8 * i)) & 0xff);
  bytes.replace(at, 4 + old_version.size(), length + std::string(version));
  // The last 32 bytes are the SHA-256 of the bytes before them. Without a new one the changed file
  // would count as damaged, and the test would not show the version being refused.
  bytes.resize(bytes.size() - 32);
  platform::Sha256 sha;
  sha.update(bytes);
  const platform::Digest digest = sha.digest();
  bytes.append(reinterpret_cast<const char*>(digest.bytes.data()), digest.bytes.size());
  return bytes;
}

TEST_F(DocumentCacheTest, ACacheThatDoesNotMatchIsRefusedWhole) {
  const fs::path out = temp_.path() / "out";
  scan_keeping(out);
  const std::string good = file_bytes(cache_file(out));
  std::string flipped = good;
  // The digest takes the last 32 bytes, so this byte lies 18 before it, and one flipped bit must
  // be noticed.
  flipped[good.size() - 50] ^= 0x20;  // inside the last entry
  const fs::path other = temp_.mkdir("别的资料");
  struct Case {
    std::string name;
    std::string bytes;
    fs::path root;
    std::string reason;
  };
  // A file without the opening text is no cache at all; one that has it but not a matching digest
  // is damaged. The last two cases have a good digest, so the version and the root are what gets
  // refused.
  const std::vector<Case> cases = {
      {"one byte changed", flipped, root_, "已损坏"},
      {"cut short", good.substr(0, good.size() - 40), root_, "已损坏"},
      {"empty", "", root_, "不是文档缓存"},
      {"another program", "PK\x03\x04" + std::string(100, 'x'), root_, "不是文档缓存"},
      {"another version", with_version(good, "0.0.1"), root_, "程序版本不同"},
      {"another folder", good, resolve_scan_root(other), "来自另一个文件夹"},
  };
  for (const Case& c : cases) {
    write_bytes(cache_file(out), c.bytes);
    auto read = DocumentCache::read(cache_file(out), c.root);
    ASSERT_TRUE(std::holds_alternative<DocumentCache::Refusal>(read)) << c.name;
    EXPECT_EQ(std::get<DocumentCache::Refusal>(read).reason, c.reason) << c.name;
  }
  EXPECT_TRUE(std::holds_alternative<DocumentCache::Refusal>(DocumentCache::read(temp_.path() / "没有", root_)));
  // The same version written back must be accepted, which shows that with_version() itself makes a
  // valid file.
  write_bytes(cache_file(out), with_version(good, VERSION));
  EXPECT_TRUE(std::holds_alternative<DocumentCache>(DocumentCache::read(cache_file(out), root_)));
}

}  // namespace
