/*
 * Checks how documents are linked into groups of duplicates and of versions, and which member of a
 * duplicate group is the one to keep. Most tests write small files into a temporary folder and
 * describe them as a scan would have, with text chosen independently of the bytes, so a link
 * through content can be told from a link through text. Groups are lists of positions in the
 * input, and the expected numbers in the tests are those positions. The digests and title keys
 * that the grouping rests on are tested first, then the groups, the choice of the primary, and
 * files that change after they were recorded.
 */
#include "varnel/analyzers/groups.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "varnel/analyzers/hashing.hpp"
#include "varnel/models/iso_time.hpp"
#include "varnel/platform/file_status.hpp"
#include "varnel/text/utf8.hpp"

namespace varnel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::TempDir;

constexpr std::int64_t BASE_TIME = 1'700'000'000;  // 2023-11-14
constexpr std::string_view SHA256_OF_ABC =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// An empty file still has a digest, unlike a text with nothing left after normalising, which has
// none.
constexpr std::string_view SHA256_OF_NOTHING =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// One document of a test folder: what is on disk and what reading found.
struct Doc {
  // Path below the test's temporary folder; its folder part matters, since versions are looked for
  // within one folder.
  std::string relative;
  std::string bytes;
  // What reading is supposed to have found. It need not agree with bytes, which lets two files
  // share one and differ in the other.
  std::string text;
  std::int64_t mtime = BASE_TIME;
  std::string_view status = DIRECT;
};

// Creates the file and the record that a scan of it would give. Size and time in the record agree
// with the disk at this point, and a test that wants a stale record changes the file afterwards.
AnalysisInput input_for(const TempDir& dir, const Doc& doc) {
  const auto path = dir.write(doc.relative, doc.bytes);
  // Without this the file would carry the time of the test run and disagree with the recorded
  // time, and its bytes would then not be used for linking.
  testing::set_mtime(path, doc.mtime);
  AnalysisInput item;
  item.path = path;
  item.record.file_name = path.filename().string();
  item.record.relative_path = doc.relative;
  item.record.size_bytes = doc.bytes.size();
  item.record.modified_at = local_iso_time(doc.mtime);
  item.record.modified_seconds = doc.mtime;
  item.record.parse_status = std::string(doc.status);
  // The length is in characters, not bytes: a Chinese character counts as 1, though it takes three
  // bytes in UTF-8.
  const auto length = static_cast<std::int64_t>(text::code_point_count(doc.text));
  item.record.content_length = doc.status == DIRECT ? length : 0;
  item.parsed.status = std::string(doc.status);
  item.parsed.content_length = item.record.content_length;
  item.parsed.text = doc.text;
  return item;
}

// Keeps the order of docs, so a position in the expected groups is a position in the test's own
// list. The folder must outlive the items, since their paths are opened later.
std::vector<AnalysisInput> inputs_for(const TempDir& dir, const std::vector<Doc>& docs) {
  std::vector<AnalysisInput> items;
  for (const Doc& doc : docs) items.push_back(input_for(dir, doc));
  return items;
}

// A document known only by its record and text, with no file behind it.
AnalysisInput text_only(const std::string& relative, const std::string& text) {
  AnalysisInput item;
  // No file can be read at this path, so such a document has no byte signature and can be linked
  // through its text alone.
  item.path = std::filesystem::path("/nonexistent-varnel") / relative;
  item.record.file_name = item.path.filename().string();
  item.record.relative_path = relative;
  // The same time for each of these documents, so time decides nothing unless a test changes it.
  item.record.modified_at = "2024-05-01T09:30:00+08:00";
  item.record.parse_status = std::string(DIRECT);
  item.record.content_length = static_cast<std::int64_t>(text::code_point_count(text));
  item.parsed.status = std::string(DIRECT);
  item.parsed.content_length = item.record.content_length;
  item.parsed.text = text;
  return item;
}

std::vector<Findings> group_findings(const std::vector<AnalysisInput>& items) {
  // One entry for each item, at the same position; add_group_findings rejects a list of another
  // size.
  std::vector<Findings> findings(items.size());
  add_group_findings(items, findings);
  return findings;
}

// The two handbook texts differ after normalising and each is longer than the 20 characters that a
// link through text needs, so they can be versions of each other but not duplicates.
const std::string HANDBOOK_V1 = "员工手册第一版：员工入职后须参加为期三天的培训，培训内容包括公司制度与安全规范。";
const std::string HANDBOOK_V2 = "员工手册第二版：员工入职后须参加为期五天的培训，培训内容包括公司制度、安全规范与保密要求。";
const std::string TRAVEL_POLICY = "差旅制度：出差须提前三个工作日提交申请，住宿标准按职级执行，返回后五个工作日内报销。";

// ---------------------------------------------------------------- digests

// A digest as the result file writes it; "" for none.
std::string hex(const std::optional<platform::Digest>& digest) { return digest ? platform::hex_text(*digest) : ""; }

TEST(NormalizedTextHash, IgnoresWhiteSpaceCaseAndWidth) {
  EXPECT_EQ(hex(normalized_text_hash("abc")), SHA256_OF_ABC);
  // White space is dropped and letters are folded before hashing, so the digest is that of the
  // plain three letters.
  EXPECT_EQ(hex(normalized_text_hash(" A\tb\u3000C\n")), SHA256_OF_ABC);
  EXPECT_EQ(hex(normalized_text_hash("ＡＢＣ")), SHA256_OF_ABC);  // full-width forms
  EXPECT_NE(hex(normalized_text_hash("abd")), SHA256_OF_ABC);
}

// Every character of the white-space set is dropped wherever it stands, and
// characters that share its lead bytes (C2, E1, E2, E3) are kept.
TEST(NormalizedTextHash, DropsExactlyTheWhiteSpaceSet) {
  const char* white[] = {"\t", "\n", "\v", "\f", "\r", "\x1c", "\x1f", " ", "\u0085", "\u00a0",
                         "\u1680", "\u2000", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};
  // Each kept character shares its first UTF-8 byte with some white space: U+00B7 with U+00A0,
  // U+1681 with U+1680, U+2010 and U+200B with U+2028, U+3001 and U+3080 with U+3000. Judging by
  // the first byte alone would drop them.
  const std::string kept = "甲\u00b7\u1681\u2010\u200b\u3001\u3080乙";  // no white space among them
  for (const char* w : white) {
    // The blank is put at the start, doubled in the middle, singly between characters and at the
    // end, so each position is covered in one string.
    const std::string spaced = std::string(w) + "甲\u00b7" + w + w + "\u1681\u2010\u200b" + w + "\u3001\u3080乙" + w;
    EXPECT_EQ(hash_of_normalized_text(spaced), hash_of_normalized_text(kept)) << w;
  }
  // Leaving out the last two kept characters must change the digest; otherwise the equalities
  // above could hold because those characters were dropped on both sides.
  EXPECT_NE(hash_of_normalized_text("甲\u00b7\u1681\u2010\u200b乙"), hash_of_normalized_text(kept));
  for (const char* other : {"\u00b7", "\u00a1", "\u1681", "\u2010", "\u200b", "\u3001", "\u3080", "\u3100"})
    EXPECT_NE(hash_of_normalized_text(std::string("甲") + other + "乙"), hash_of_normalized_text("甲乙")) << other;
}

TEST(NormalizedTextHash, NothingLeftGivesEmptyText) {
  // No digest rather than the digest of nothing: otherwise blank documents would all appear to
  // have equal texts.
  EXPECT_EQ(hex(normalized_text_hash("")), "");
  EXPECT_EQ(hex(normalized_text_hash(" \t\r\n\u3000\u00a0\u2028")), "");
}

TEST(BinaryHash, DigestsWholeFileAcrossChunks) {
  TempDir dir;
  EXPECT_EQ(hex(binary_hash(dir.write("abc.bin", "abc"))), SHA256_OF_ABC);
  EXPECT_EQ(hex(binary_hash(dir.write("empty.bin", ""))), SHA256_OF_NOTHING);

  // Longer than several chunks and not a multiple of the chunk size.
  std::string big(3 * HASH_CHUNK_BYTES + 7, '\0');
  // The term i / 977 shifts the pattern as it goes, so the bytes do not simply repeat every 256.
  // Byte 977 is 80, where i * 31 alone would give 79.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 31 + i / 977) & 0xFF);
  const auto path = dir.write("big.bin", big);
  const std::string digest = hex(binary_hash(path));
  // The digest read from disk in pieces must equal the one taken over the whole string in memory.
  EXPECT_EQ(digest, hex(sha256_of(big)));
  EXPECT_EQ(digest.size(), 64u);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(BinaryHash, UnreadableEntriesFailWithoutBlocking) {
  TempDir dir;
  EXPECT_THROW(binary_hash(dir.path() / "missing.bin"), std::system_error);
  EXPECT_THROW(binary_hash(dir.mkdir("folder")), std::system_error);
  const auto fifo = dir.path() / "pipe";
  // Opening a pipe for reading normally waits until someone opens it for writing. A plain open
  // would hang this test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(binary_hash(fifo), std::system_error);  // no writer: must not wait for one
}

TEST(DigestRegularFile, StopsOnceTheFileIsLongerThanExpected) {
  TempDir dir;
  const auto path = dir.write("grown.bin", std::string(10, 'x'));
  // The limit is the size expected of the file. Ten bytes with a limit of 10 are read in full.
  const FileDigest within = digest_regular_file(path, 10);
  EXPECT_FALSE(within.truncated);
  EXPECT_EQ(within.bytes_read, 10u);
  // With a limit of 9 the tenth byte shows that the file is longer than recorded, so no digest is
  // given: one of the first part would describe a file that does not exist.
  const FileDigest over = digest_regular_file(path, 9);
  EXPECT_TRUE(over.truncated);
  EXPECT_FALSE(over.digest);
}

// ---------------------------------------------------------------- title keys

TEST(VersionTitleKey, RemovesMarkersAndPunctuation) {
  struct Case {
    std::string name;
    std::string key;
    bool marker;
  };
  // A number in brackets is no version marker, so 员工手册 (2) keeps its 2 and loses just the
  // punctuation. Markers are cut out wherever they stand, even inside a word: photocopy leaves
  // photo, and 最终版 loses 最终 but keeps 版. In 季度报告-2023.06.pptx only the last suffix is taken off
  // before the date is recognised.
  const std::vector<Case> cases = {
      {"员工手册（2024版）.docx", "员工手册", true},
      {"员工手册_V2.docx", "员工手册", true},
      {"员工手册V3（2026正式版）.docx", "员工手册", true},
      {"员工手册2019年3月5日版.docx", "员工手册", true},
      {"员工手册 (2).docx", "员工手册2", false},
      {"员工手册最终版.docx", "员工手册版", true},
      {"photocopy说明.pdf", "photo说明", true},
      {"差旅制度_V2 - 副本.docx", "差旅制度", true},
      {"员工手册Ｖ２.docx", "员工手册", true},  // full-width letters and digits
      {"Handbook_VERSION 3.1 FINAL.docx", "handbook", true},
      {"报价单（第2.1版）.xlsx", "报价单", true},
      {"季度报告-2023.06.pptx", "季度报告", true},
      {"手册V1.docx", "手册", true},
      {"README", "readme", false},
      {"notes.", "notes", false},  // a trailing dot is no suffix; punctuation goes
      {"员工手册.docx", "员工手册", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is there to show that the key comes from the file name alone.
    const TitleKey key = version_title_key(std::filesystem::path("/docs") / c.name);
    EXPECT_EQ(key.key, c.key);
    EXPECT_EQ(key.has_marker, c.marker);
  }
}

// ---------------------------------------------------------------- groups

TEST(Groups, HandbookFamilyWithByteCopy) {
  TempDir dir;
  // Shared by two of the files, which makes them byte copies; their texts are equal as well.
  const std::string v2_bytes = "PK-v2-bytes";
  const auto items = inputs_for(dir, {
                                         {"人事/员工手册V1.docx", "PK-v1-bytes", HANDBOOK_V1},
                                         {"人事/员工手册V2.docx", v2_bytes, HANDBOOK_V2},
                                         {"人事/员工手册V2副本.docx", v2_bytes, HANDBOOK_V2},
                                     });
  EXPECT_THAT(find_duplicate_groups(items), ElementsAre(ElementsAre(1u, 2u)));
  // The byte copy stays in the version group beside its original, because the group also holds a
  // file with a different text.
  EXPECT_THAT(find_version_groups(items), ElementsAre(ElementsAre(0u, 1u, 2u)));
  // Both copies have the same status, time and length; the name with 副本 loses.
  EXPECT_EQ(choose_primary({1, 2}, items), 1u);

  const auto findings = group_findings(items);
  // The first version has bytes and text of its own, so it belongs to no duplicate group.
  EXPECT_EQ(findings[0].duplicate_group, "");
  EXPECT_EQ(findings[0].version_group, "版本组001");
  EXPECT_THAT(findings[0].issues, ElementsAre("疑似存在多个版本"));
  EXPECT_EQ(findings[0].status, NEEDS_WORK);

  EXPECT_EQ(findings[1].duplicate_group, "重复组001");
  EXPECT_EQ(findings[1].version_group, "版本组001");
  // Duplicate findings come before version findings, in the issues and in the advice alike.
  EXPECT_THAT(findings[1].issues,
              ElementsAre("发现完全相同的资料（建议保留本文件）", "疑似存在多个版本"));
  EXPECT_THAT(findings[1].recommendations,
              ElementsAre("请确认保留本文件，其余相同资料不重复入库",
                          "请确认当前正式有效的版本，其余版本不建议重复入库"));
  // The copy to keep only needs attention, while the redundant one below becomes NOT_READY. The
  // version finding, which is added later, must not soften that.
  EXPECT_EQ(findings[1].status, NEEDS_WORK);
  EXPECT_EQ(findings[1].priority, MEDIUM);

  EXPECT_EQ(findings[2].duplicate_group, "重复组001");
  EXPECT_THAT(findings[2].issues, ElementsAre("完全重复资料（不建议重复入库）", "疑似存在多个版本"));
  EXPECT_THAT(findings[2].recommendations,
              ElementsAre("请与同组资料核对，本文件不建议重复放入知识库",
                          "请确认当前正式有效的版本，其余版本不建议重复入库"));
  EXPECT_EQ(findings[2].status, NOT_READY);
  EXPECT_EQ(findings[2].priority, MEDIUM);
}

TEST(Groups, AssessmentPutsGroupIssuesAfterTheDocumentsOwn) {
  TempDir dir;
  const std::string v2_bytes = "PK-v2-bytes";
  const auto items = inputs_for(dir, {
                                         {"人事/员工手册V1.docx", "PK-v1-bytes", HANDBOOK_V1},
                                         {"人事/员工手册V2.docx", v2_bytes, HANDBOOK_V2},
                                         {"人事/员工手册V2副本.docx", v2_bytes, HANDBOOK_V2},
                                     });
  // One day after the files' time, so that no issue about age can appear.
  const auto records = analyze_documents(items, Moment{BASE_TIME + 86400, 0});
  ASSERT_EQ(records.size(), 3u);
  using ::testing::EndsWith;
  // The leading separator matters: it proves that at least one issue of the document itself stands
  // before the group's.
  EXPECT_THAT(records[0].issues, EndsWith("；疑似存在多个版本"));
  EXPECT_EQ(records[0].version_group, "版本组001");
  EXPECT_EQ(records[0].duplicate_group, "");
  EXPECT_THAT(records[1].issues, EndsWith("；发现完全相同的资料（建议保留本文件）；疑似存在多个版本"));
  EXPECT_EQ(records[1].duplicate_group, "重复组001");
  EXPECT_EQ(records[1].use_status, NEEDS_WORK);
  EXPECT_THAT(records[2].issues, EndsWith("；完全重复资料（不建议重复入库）；疑似存在多个版本"));
  EXPECT_EQ(records[2].use_status, NOT_READY);
  EXPECT_EQ(records[2].duplicate_group, "重复组001");
  EXPECT_EQ(records[2].version_group, "版本组001");
}

TEST(Groups, IdenticalCopiesFormOnlyADuplicateGroup) {
  TempDir dir;
  const auto items = inputs_for(dir, {
                                         {"行政/差旅制度_V2.docx", "same-bytes", TRAVEL_POLICY},
                                         {"行政/差旅制度_V2 - 副本.docx", "same-bytes", TRAVEL_POLICY},
                                     });
  EXPECT_THAT(find_duplicate_groups(items), ElementsAre(ElementsAre(0u, 1u)));
  // Both names carry a version marker and give the same title key, but a family needs texts that
  // differ.
  EXPECT_THAT(find_version_groups(items), IsEmpty());
  const auto findings = group_findings(items);
  EXPECT_EQ(findings[0].duplicate_group, "重复组001");
  EXPECT_THAT(findings[0].issues, ElementsAre("发现完全相同的资料（建议保留本文件）"));
  EXPECT_THAT(findings[1].issues, ElementsAre("完全重复资料（不建议重复入库）"));
  EXPECT_EQ(findings[1].version_group, "");
}

TEST(Groups, VersionFamilyConditions) {
  struct Case {
    std::string label;
    std::vector<Doc> docs;
    bool grouped;
  };
  // A family needs the same folder, the same key of more than two characters, a marker in at least
  // one name, and texts that differ. Files of which none can be read are grouped by name alone,
  // but a readable one among them prevents that. The two 放假通知 texts differ by a blank only, so
  // they are equal once normalised.
  const std::vector<Case> cases = {
      {"one name carries a marker",
       {{"a/员工手册.docx", "1", HANDBOOK_V1}, {"a/员工手册_V2.docx", "2", HANDBOOK_V2}}, true},
      {"no explicit marker",
       {{"a/员工手册.docx", "1", HANDBOOK_V1}, {"a/员工手册.pdf", "2", HANDBOOK_V2}}, false},
      {"different folders",
       {{"a/员工手册.docx", "1", HANDBOOK_V1}, {"b/员工手册_V2.docx", "2", HANDBOOK_V2}}, false},
      {"two-character key",
       {{"a/手册V1.docx", "1", HANDBOOK_V1}, {"a/手册V2.docx", "2", HANDBOOK_V2}}, false},
      {"same texts are copies, not versions, even when short",
       {{"a/放假通知V1.txt", "1", "放假通知"}, {"a/放假通知V2.txt", "2", "放假 通知"}}, false},
      {"unreadable files named by version alone",
       {{"a/报价单V1.xls", "old1", "", BASE_TIME, UNAVAILABLE},
        {"a/报价单V2.xls", "old2", "", BASE_TIME, UNAVAILABLE}},
       true},
      {"one readable text among unreadable ones",
       {{"a/报价单V1.xls", "old1", "", BASE_TIME, UNAVAILABLE},
        {"a/报价单V2.xlsx", "new2", "报价单明细"}},
       false},
      {"names equal once case-folded",
       {{"a/Handbook_v2.docx", "1", HANDBOOK_V1}, {"a/HANDBOOK_V2.DOCX", "2", HANDBOOK_V2}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new folder for each case, because the cases reuse the same file names.
    TempDir dir;
    const auto groups = find_version_groups(inputs_for(dir, c.docs));
    if (c.grouped)
      EXPECT_THAT(groups, ElementsAre(ElementsAre(0u, 1u)));
    else
      EXPECT_THAT(groups, IsEmpty());
  }
}

TEST(Groups, DuplicateSignatures) {
  // Equal texts link documents from 20 characters on, so this one is just too short to count and
  // the next just long enough.
  const std::string nineteen = "一二三四五六七八九十一二三四五六七八九";  // 19 characters
  const std::string twenty = nineteen + "十";
  struct Case {
    std::string label;
    std::vector<Doc> docs;
    std::vector<DocumentGroup> groups;
  };
  // In the chain, positions 0 and 2 share a text and 2 and 3 share their bytes; 0 and 3 have
  // nothing in common directly but still end up in one group. Position 1 is unrelated and shows
  // that groups may skip positions.
  const std::vector<Case> cases = {
      {"empty files are never duplicates", {{"a.txt", "", ""}, {"b.txt", "", ""}}, {}},
      {"19 characters of equal text but different bytes",
       {{"a.txt", nineteen, nineteen}, {"b.txt", nineteen + " ", nineteen}}, {}},
      {"19 characters of equal text and equal bytes",
       {{"a.txt", nineteen, nineteen}, {"b.txt", nineteen, nineteen}}, {{0, 1}}},
      {"20 characters equal once normalised, formats differ",
       {{"a.docx", "docx-bytes", twenty + "ABC"}, {"a.pdf", "pdf-bytes", " " + twenty + "ａｂｃ\n"}},
       {{0, 1}}},
      {"byte copies that cannot be read",
       {{"x.doc", "legacy", "", BASE_TIME, UNAVAILABLE},
        {"y.doc", "legacy", "", BASE_TIME, UNAVAILABLE}},
       {{0, 1}}},
      {"links chain through bytes and text",
       {{"c.pdf", "pdf", HANDBOOK_V2},
        {"other.txt", "unrelated", TRAVEL_POLICY},
        {"a.docx", "docx", HANDBOOK_V2},
        {"b.docx", "docx", "文本读取结果不同但字节完全一致的一份复制件内容"}},
       {{0, 2, 3}}},
      {"groups ordered by their smallest position",
       {{"z.txt", "z", TRAVEL_POLICY},
        {"a.txt", "a", HANDBOOK_V1},
        {"a2.txt", "a2", HANDBOOK_V1},
        {"z2.txt", "z2", TRAVEL_POLICY}},
       {{0, 3}, {1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    // The comparison is exact, so it also fixes the order of the groups and of the members within
    // each.
    EXPECT_EQ(find_duplicate_groups(inputs_for(dir, c.docs)), c.groups);
  }
}

TEST(Groups, NumberingFollowsInputOrderAndWidens) {
  EXPECT_EQ(group_id(DUPLICATE_GROUP_PREFIX, 1), "重复组001");
  EXPECT_EQ(group_id(VERSION_GROUP_PREFIX, 42), "版本组042");
  EXPECT_EQ(group_id(DUPLICATE_GROUP_PREFIX, 999), "重复组999");
  // Three digits are a minimum width, not a limit: number 1000 is written in full.
  EXPECT_EQ(group_id(DUPLICATE_GROUP_PREFIX, 1000), "重复组1000");

  // 1000 pairs of equal texts, the pairs interleaved so that each group's
  // number comes from its first member's position.
  std::vector<AnalysisInput> items;
  // Pair k takes positions 2k and 2k + 1 and must become group k + 1, so position 1996 is in group
  // 999 and position 1998 in group 1000. Even the shortest text has 22 characters, enough for a
  // link through text.
  for (int k = 0; k < 1000; ++k) {
    const std::string text = "第" + std::to_string(k) + "份资料的正文内容，长度足够参与文本比对。";
    // The folder z comes before a on purpose: numbering by path would not show in the order of the
    // input.
    items.push_back(text_only("z/" + std::to_string(k) + ".txt", text));
    items.push_back(text_only("a/" + std::to_string(k) + ".txt", text));
  }
  const auto findings = group_findings(items);
  EXPECT_EQ(findings[0].duplicate_group, "重复组001");
  EXPECT_EQ(findings[1].duplicate_group, "重复组001");
  EXPECT_EQ(findings[2].duplicate_group, "重复组002");
  EXPECT_EQ(findings[1996].duplicate_group, "重复组999");
  EXPECT_EQ(findings[1998].duplicate_group, "重复组1000");
  EXPECT_EQ(findings[1999].duplicate_group, "重复组1000");
}

// ---------------------------------------------------------------- primary

TEST(ChoosePrimary, ComparesScorePartsInOrder) {
  // Two such documents differ in their path alone, so each case below changes just the parts it
  // wants compared.
  auto doc = [](const std::string& relative) { return text_only(relative, "正文"); };
  struct Case {
    std::string label;
    AnalysisInput first;
    AnalysisInput second;
    // Position of the expected winner, 0 for first and 1 for second.
    std::size_t expected;
  };
  std::vector<Case> cases;
  {
    // The document that could be read wins over one that could not, although the other is years
    // newer. It is passed second, so keeping the first would not satisfy the case.
    auto a = doc("a/报告.docx"), b = doc("a/报告.doc");
    b.record.parse_status = std::string(SPECIAL);
    b.record.modified_at = "2030-01-01T00:00:00+00:00";
    cases.push_back({"readable beats newer", b, a, 1});
  }
  {
    // Looking like a copy is weighed before the time, so the newer file loses here.
    auto a = doc("a/报告（副本）.docx"), b = doc("a/报告.docx");
    a.record.modified_at = "2030-01-01T00:00:00+00:00";
    cases.push_back({"copy-like name loses to newer", a, b, 1});
  }
  {
    auto a = doc("a/photocopy说明.pdf"), b = doc("a/说明.pdf");
    cases.push_back({"copy inside a longer word still counts", a, b, 1});
  }
  {
    // Position 0 wins only because COPY in capitals counts against b while BACKUP does not count
    // against a. Were both names marked, b's content length of 999 against 2 would decide for
    // position 1.
    auto a = doc("a/报告BACKUP.docx"), b = doc("a/报告COPY.docx");
    b.record.content_length = 999;
    cases.push_back({"markers are case-folded", a, b, 0});
  }
  {
    // 09:30:01 at +08:00 is 01:30:01 UTC, one second after the other. If the two were taken as
    // equal, the greater path b/y.docx would win instead.
    auto a = doc("a/x.docx"), b = doc("b/y.docx");
    a.record.modified_at = "2024-05-01T09:30:01+08:00";
    b.record.modified_at = "2024-05-01T01:30:00Z";
    cases.push_back({"instants compared across offsets", a, b, 0});
  }
  {
    // The lengths are 500 and 2. The longer document has the smaller path, so length must be
    // compared before path.
    auto a = doc("a/x.docx"), b = doc("b/y.docx");
    a.record.content_length = 500;
    cases.push_back({"longer content", b, a, 1});
  }
  cases.push_back({"greater relative path", doc("b/制度.docx"), doc("a/制度.docx"), 0});
  // Compared byte by byte, B (0x42) would sort before a (0x61) and position 1 would win; folded to
  // b, it sorts after.
  cases.push_back({"relative path compared case-folded", doc("B/制度.docx"), doc("a/制度.docx"), 0});
  // With every part equal the member listed first stays, so the result does not depend on chance.
  cases.push_back({"full tie keeps the earlier", doc("a/制度.docx"), doc("a/制度.docx"), 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(choose_primary({0, 1}, {c.first, c.second}), c.expected);
  }
}

TEST(ChoosePrimary, ByteCopiesInTwoFoldersKeepTheOneUnderB) {
  TempDir dir;
  // Name, bytes, text and time are equal, so the comparison comes down to the relative path, where
  // b/ is greater than a/.
  const auto items = inputs_for(dir, {{"b/规范.docx", "same", TRAVEL_POLICY},
                                      {"a/规范.docx", "same", TRAVEL_POLICY}});
  const auto findings = group_findings(items);
  EXPECT_THAT(findings[0].issues, ElementsAre("发现完全相同的资料（建议保留本文件）"));
  EXPECT_THAT(findings[1].issues, ElementsAre("完全重复资料（不建议重复入库）"));
}

TEST(ChoosePrimary, RejectsBadArguments) {
  const std::vector<AnalysisInput> items = {text_only("a.txt", "x")};
  // An empty group has no primary to return, and a position beyond the items is refused instead of
  // read.
  EXPECT_THROW(choose_primary({}, items), std::invalid_argument);
  EXPECT_THROW(choose_primary({0, 3}, items), std::out_of_range);
  auto broken = items;
  broken[0].record.modified_at = "yesterday";
  // A time that cannot be parsed is an error even for a group of one, where there is nothing to
  // compare it with.
  EXPECT_THROW(choose_primary({0}, broken), std::invalid_argument);
  std::vector<Findings> too_few;
  // An empty list for one item: the sizes must agree, since findings are written by position.
  EXPECT_THROW(add_group_findings(items, too_few), std::invalid_argument);
}

// ---------------------------------------------------------------- bad input

TEST(Groups, FilesThatChangedOrCannotBeReadLoseOnlyTheirByteSignature) {
  TempDir dir;
  // The .bin documents have no text, so bytes are all that could link them. Each stands next to
  // the file whose content it will take on below.
  const auto items = inputs_for(dir, {
                                         {"gone.txt", "identical", HANDBOOK_V1},
                                         {"kept.txt", "identical", HANDBOOK_V1},
                                         {"grown.bin", "payload", ""},
                                         {"grown-match.bin", "payload and more", ""},
                                         {"shrunk.bin", "longer payload", ""},
                                         {"shrunk-match.bin", "payload", ""},
                                         {"rewritten.bin", "aaaa", ""},
                                         {"rewritten-match.bin", "bbbb", ""},
                                     });
  // After the scan one file vanishes (its text still links it) and three
  // others change so that their bytes now equal a neighbour's: what was read
  // of them no longer matches those bytes, so they must not be linked.
  std::filesystem::remove(items[0].path);
  // The file grows from 7 bytes to 16, no longer the size on record.
  dir.write("grown.bin", "payload and more");
  // The opposite case, from 14 bytes down to 7.
  dir.write("shrunk.bin", "payload");
  // Four bytes before and after, so the size reveals nothing; the recorded time is BASE_TIME and
  // the new write gives the file the current one.
  dir.write("rewritten.bin", "bbbb");  // same size, new time
  // The one group left is linked by text. The vanished file is still a member, because its text
  // was read before it went.
  EXPECT_THAT(find_duplicate_groups(items), ElementsAre(ElementsAre(0u, 1u)));
}

// A zone whose UTC offset has seconds (like a historical local mean time):
// the record's time text keeps only hours and minutes of it.
class GroupsInOddZone : public ::testing::Test {
 protected:
  // Switches the whole process to the odd zone. The old value is copied into a string first,
  // because the pointer from getenv may not survive the setenv call. In TZ a positive offset lies
  // west of Greenwich, so local time is 44 minutes and 30 seconds behind UTC.
  void SetUp() override {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", "LRT0:44:30", 1);
    ::tzset();
  }
  // TZ belongs to the process, so without this later tests would run in the odd zone. A variable
  // that was not set is removed again rather than set to an empty value.
  void TearDown() override {
    if (saved_)
      ::setenv("TZ", saved_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  // Empty when TZ was not set before the test, which is different from set but blank.
  std::optional<std::string> saved_;
};

TEST_F(GroupsInOddZone, ByteCopiesStillFormAGroup) {
  TempDir dir;
  // No text and unreadable, so the bytes must make the link. Both files have time 0, the start of
  // 1970.
  const auto items = inputs_for(dir, {{"a.bin", "same bytes", "", 0, UNAVAILABLE},
                                      {"b.bin", "same bytes", "", 0, UNAVAILABLE}});
  // Read back, 23:15:30 at -00:44 is 23:59:30 UTC, 30 seconds before the real time 0. A check of
  // the file against this text would take it for changed, so the grouping has to compare the
  // recorded seconds.
  ASSERT_EQ(items[0].record.modified_at, "1969-12-31T23:15:30-00:44");
  EXPECT_THAT(find_duplicate_groups(items), ElementsAre(ElementsAre(0u, 1u)));
}

TEST(Groups, PipesFoldersAndMissingFilesAreNeverOpened) {
  TempDir dir;
  const auto fifo = dir.path() / "queue";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto folder = dir.mkdir("folder.docx");
  std::vector<AnalysisInput> items;
  // Paths of things that are not regular files, or not there at all.
  for (const auto& path : {fifo, folder, dir.path() / "missing.docx", fifo}) {
    AnalysisInput item = text_only(path.filename().string(), "");
    item.path = path;
    // A size other than zero, so that these entries are not passed over merely as empty files.
    item.record.size_bytes = 4096;
    item.record.parse_status = std::string(UNAVAILABLE);
    item.parsed.status = std::string(UNAVAILABLE);
    items.push_back(item);
  }
  // The same pipe twice: with a byte signature it would form a group.
  EXPECT_THAT(find_duplicate_groups(items), IsEmpty());
  // The same must hold one step further on: nothing is thrown for such entries and no group issue
  // is added to them.
  const auto findings = group_findings(items);
  for (const Findings& f : findings) EXPECT_THAT(f.issues, IsEmpty());
}

}  // namespace
}  // namespace varnel
