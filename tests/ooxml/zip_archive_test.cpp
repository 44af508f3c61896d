#include "varnel/ooxml/zip_archive.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <chrono>
#include <fstream>

#include "support/test_support.hpp"
#include "support/zip_writer.hpp"
#include "varnel/ooxml/archive_file.hpp"
#include "varnel/types/read_failure.hpp"

namespace varnel::ooxml {
namespace {

using varnel::testing::TempDir;
using varnel::testing::write_zip;

template <typename F>
ReadFailure failure_of(F&& f) {
  try {
    f();
  } catch (const ReadFailure& e) {
    return e;
  }
  ADD_FAILURE() << "no ReadFailure";
  return ReadFailure(FailureKind::other, "none");
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ZipArchive, ListsMembersInArchiveOrderAndFindsNamesIgnoringCase) {
  TempDir dir;
  auto path = dir.path() / "a.zip";
  write_zip(path, {{"b.xml", "<b/>"}, {"Word/Document.xml", "<d>text</d>"}, {"a.xml", ""}});
  ZipArchive zip(path);
  EXPECT_EQ(zip.names(), (std::vector<std::string>{"b.xml", "Word/Document.xml", "a.xml"}));
  EXPECT_EQ(zip.find("word/document.xml"), "Word/Document.xml");
  EXPECT_EQ(zip.read("word/document.xml"), "<d>text</d>");
  EXPECT_EQ(zip.read("a.xml"), "");
  auto missing = failure_of([&] { zip.read("c.xml"); });
  EXPECT_EQ(missing.kind(), FailureKind::damaged);
  EXPECT_EQ(missing.name(), "KeyError");
}

TEST(ZipArchive, StreamsLargeMembersInChunks) {
  TempDir dir;
  auto path = dir.path() / "a.zip";
  std::string big(3 * 1024 * 1024 + 17, 'x');
  write_zip(path, {{"big", big}});
  ZipArchive zip(path);
  std::size_t total = 0, chunks = 0;
  zip.stream("big", [&](std::string_view c) {
    total += c.size();
    ++chunks;
  });
  EXPECT_EQ(total, big.size());
  EXPECT_GT(chunks, 1u);
}

TEST(ZipArchive, UnreadableArchivesAreBadZipFiles) {
  TempDir dir;
  auto good = dir.path() / "good.zip";
  write_zip(good, {{"m.xml", std::string(5000, 'a')}}, /*store=*/true);
  const std::string bytes = slurp(good);
  std::string crc_broken = bytes;
  crc_broken[30 + 5 + 100] ^= 0x55;  // inside the stored data of the only member
  const std::string ole2 = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(1000, '\0');

  struct Case {
    const char* label;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"plain text", "this is not a zip archive"},
      {"empty file", ""},
      {"compound file (legacy or encrypted Office)", ole2},
      {"truncated archive", bytes.substr(0, bytes.size() / 2)},
      {"crc error", crc_broken},
  };
  for (const auto& c : cases) {
    auto path = dir.write("case.zip", c.bytes);
    auto failure = failure_of([&] {
      ZipArchive zip(path);
      zip.read("m.xml");
    });
    EXPECT_EQ(failure.kind(), FailureKind::damaged) << c.label;
    EXPECT_EQ(failure.name(), "BadZipFile") << c.label;
  }
}

// Archives up to WHOLE_READ_BYTES are read whole and opened from memory,
// larger ones through the descriptor: both read the same and fail the same.
TEST(ZipArchive, SmallAndLargeArchivesReadAndFailAlike) {
  TempDir dir;
  for (const std::size_t filler : {std::size_t{100}, static_cast<std::size_t>(WHOLE_READ_BYTES)}) {
    const std::string label = filler > 100 ? "large" : "small";
    auto path = dir.path() / "good.zip";
    write_zip(path, {{"pad.bin", std::string(filler, 'p')}, {"m.xml", "<m>text</m>"}}, /*store=*/true);
    {
      ZipArchive zip(path);
      EXPECT_EQ(zip.read("m.xml"), "<m>text</m>") << label;
      EXPECT_EQ(zip.read("pad.bin").size(), filler) << label;
    }
    const std::string bytes = slurp(path);
    const std::string ole2 = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(filler, '\0');
    for (const std::string& broken : {bytes.substr(0, bytes.size() - 30), ole2, std::string(filler + 9, 'z')}) {
      auto failure = failure_of([&] { ZipArchive zip(dir.write("broken.zip", broken)); });
      EXPECT_EQ(failure.name(), "BadZipFile") << label;
    }
  }
}

TEST(ZipArchive, InflateErrorIsBadZipFile) {
  TempDir dir;
  auto path = dir.path() / "a.zip";
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
  write_zip(path, {{"m.txt", text}});
  std::string bytes = slurp(path);
  for (std::size_t i = 40; i < 200; ++i) bytes[i] = static_cast<char>(0xFF);  // garble the deflate stream
  path = dir.write("b.zip", bytes);
  auto failure = failure_of([&] {
    ZipArchive zip(path);
    zip.read("m.txt");
  });
  EXPECT_EQ(failure.name(), "BadZipFile");
}

TEST(ZipArchive, PasswordProtectedMembersAreBadZipFiles) {
  TempDir dir;
  auto path = dir.path() / "locked.zip";
  const std::string content = "<secret/>";
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  zip_source_t* source = zip_source_buffer(z, content.data(), content.size(), 0);
  zip_int64_t index = zip_file_add(z, "m.xml", source, 0);
  ASSERT_GE(index, 0);
  if (zip_file_set_encryption(z, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, "password") != 0) {
    zip_discard(z);
    GTEST_SKIP() << "this libzip cannot write encrypted members";
  }
  ASSERT_EQ(zip_close(z), 0);
  auto failure = failure_of([&] { ZipArchive(path).read("m.xml"); });
  EXPECT_EQ(failure.name(), "BadZipFile");
}

TEST(ZipArchive, MembersBeyondTheLimitsAreRefused) {
  TempDir dir;
  auto path = dir.path() / "bomb.zip";
  write_zip(path, {{"a", std::string(300000, ' ')}, {"b", std::string(300000, ' ')}});
  Limits member_limit;
  member_limit.max_member_bytes = 100000;
  auto f1 = failure_of([&] {
    ZipArchive zip(path, member_limit);
    zip.read("a");
  });
  EXPECT_EQ(f1.kind(), FailureKind::other);
  EXPECT_EQ(f1.name(), "MemoryError");

  Limits package_limit;
  package_limit.max_package_bytes = 500000;
  ZipArchive zip(path, package_limit);
  EXPECT_EQ(zip.read("a").size(), 300000u);
  EXPECT_EQ(failure_of([&] { zip.read("b"); }).name(), "MemoryError");
}

TEST(ZipArchive, BombsAreStoppedByWhatActuallyInflates) {
  TempDir dir;
  auto path = dir.path() / "bomb.zip";
  std::string text;
  for (int i = 0; text.size() < (3u << 20); ++i) text += "<c r=\"A" + std::to_string(i) + "\"><v>" + std::to_string(i * 7) + "</v></c>";
  write_zip(path, {{"bomb", std::string(3 << 20, ' ')}, {"real", text}});
  Limits limits;
  limits.ratio_checked_above = 1 << 20;
  {
    ZipArchive zip(path, limits);
    std::uint64_t seen = 0;
    auto f = failure_of([&] { zip.stream("bomb", [&](std::string_view c) { seen += c.size(); }); });
    EXPECT_EQ(f.name(), "MemoryError");
    // Stopped soon after the ratio is checked, not at the end of the member.
    EXPECT_LE(seen, (1u << 20) + (64u << 10));
    EXPECT_EQ(zip.read("real"), text);  // ordinary XML is far below the ratio
  }
  // A bomb whose header understates its size is stopped all the same: as
  // damage when it passes the declared size first.
  varnel::testing::set_declared_size(path, "bomb", 100);
  EXPECT_EQ(failure_of([&] { ZipArchive(path, limits).read("bomb"); }).name(), "BadZipFile");

  // Many members, each below the member ratio, add up to a package bomb
  // measured against the size of the file.
  auto many = dir.path() / "many.zip";
  varnel::testing::ZipMembers members;
  for (int i = 0; i < 8; ++i) members.emplace_back("m" + std::to_string(i), std::string(900 << 10, 'a' + i));
  write_zip(many, members);
  Limits package;
  package.ratio_checked_above = 1 << 20;
  package.max_package_ratio = 100;
  ZipArchive zip(many, package);
  auto f = failure_of([&] {
    for (const auto& [name, content] : members) EXPECT_EQ(zip.read(name), content);
  });
  EXPECT_EQ(f.name(), "MemoryError");
}

TEST(ZipArchive, DeclaredSizesAreOnlyClaims) {
  TempDir dir;
  // A member whose headers claim 1.25 GiB for a few hundred bytes (the CRC
  // and data intact) is read for what it holds, under any member limit.
  auto huge = dir.path() / "huge.zip";
  const std::string xml = "<w:document><w:body><w:p><w:r><w:t>小文件</w:t></w:r></w:p></w:body></w:document>";
  write_zip(huge, {{"m", xml}});
  varnel::testing::set_declared_size(huge, "m", 0x50000000u);
  Limits limits;
  limits.max_member_bytes = 1 << 20;
  EXPECT_EQ(ZipArchive(huge, limits).read("m"), xml);

  // A member that inflates beyond what its header says is stopped there.
  auto liar = dir.path() / "liar.zip";
  write_zip(liar, {{"m", std::string(1 << 20, 'z')}});
  varnel::testing::set_declared_size(liar, "m", 10);
  auto f = failure_of([&] { ZipArchive(liar).read("m"); });
  EXPECT_EQ(f.name(), "BadZipFile");
}

TEST(ZipArchive, IndexedLookupsFindTheFirstMatchExactNamesFirst) {
  TempDir dir;
  auto path = dir.path() / "many.zip";
  varnel::testing::ZipMembers members;
  for (int i = 0; i < 2000; ++i) members.emplace_back("ppt/slides/slide" + std::to_string(i) + ".xml", "");
  members.emplace_back("Word/Document.xml", "first folded");
  members.emplace_back("word/document.xml", "exact");
  members.emplace_back("WORD/DOCUMENT.XML", "second folded");
  write_zip(path, members, /*store=*/true);
  ZipArchive zip(path);
  for (int i = 0; i < 2000; i += 7)
    EXPECT_EQ(zip.find("PPT/Slides/Slide" + std::to_string(i) + ".XML"), members[i].first);
  EXPECT_FALSE(zip.find("ppt/slides/slide2000.xml"));
  EXPECT_EQ(zip.read("word/document.xml"), "exact");
  EXPECT_EQ(zip.read("word/DOCUMENT.xml"), "first folded");
}

TEST(ZipArchive, NeverOpensAPipeAndReportsMissingFiles) {
  TempDir dir;
  auto fifo = dir.path() / "pipe.docx";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto start = std::chrono::steady_clock::now();
  try {
    ZipArchive zip(fifo);
    ADD_FAILURE() << "a pipe was opened";
  } catch (const std::filesystem::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::errc::operation_not_permitted);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  try {
    ZipArchive zip(dir.path() / "gone.docx");
    ADD_FAILURE() << "a missing file was opened";
  } catch (const std::filesystem::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
  }
}

}  // namespace
}  // namespace varnel::ooxml
