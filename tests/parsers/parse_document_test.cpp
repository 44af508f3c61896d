#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "support/test_support.hpp"
#include "varnel/ooxml/archive_file.hpp"
#include "varnel/parsers/parse_document.hpp"
#include "varnel/platform/sha256.hpp"
#include "varnel/text/utf8.hpp"
#include "varnel/types/read_failure.hpp"

namespace varnel {
namespace {

using testing::TempDir;

std::string utf16le(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

TEST(NormalizeText, StripsSkipsAndJoinsWithLineFeeds) {
  EXPECT_EQ(normalize_text({"  甲 ", "", "   ", "乙"}), "甲\n乙");
  EXPECT_EQ(normalize_text({"a  b", "\u3000c\n"}), "a  b\nc");
  EXPECT_EQ(normalize_text({}), "");
}

TEST(CountContentCharacters, CountsOnlyTheContentRanges) {
  EXPECT_EQ(count_content_characters("Ｗｏｒｄ 文档 2024！"), 6);
  EXPECT_EQ(count_content_characters("\u3400\u9fff\u4e00"), 3);
  EXPECT_EQ(count_content_characters("é かな 한 \uf900 \U00020000 ，。"), 0);
}

// Text that is not valid UTF-8 (a PDF's stray bytes) is counted as the
// code-point decoder reads it: each lead byte gives the length, whatever
// follows, and a form cut off at the end counts nothing.
TEST(CountContentCharacters, ReadsAnyBytesAsTheCodePointDecoderDoes) {
  const auto decoded_count = [](std::string_view text) {
    std::int64_t n = 0;
    for (std::size_t pos = 0; pos < text.size();) {
      const bool ascii = static_cast<unsigned char>(text[pos]) < 0x80;
      const char32_t cp = text::next_code_point(text, pos);
      if (ascii ? std::isalnum(static_cast<int>(cp)) != 0 : cp >= 0x3400 && cp <= 0x9FFF) ++n;
    }
    return n;
  };
  const std::vector<std::string> edges = {
      "\xE3\x90\x80", "\xE3\x8F\xBF", "\xE9\xBF\xBF", "\xEA\x80\x80", "\xE4" "AA",  // E3–E9, any tail
      "\xF0\x83\x90\x80", "\xF0\x9F\x98\x80" "a",                                     // overlong and real four-byte
      "\x80" "a", "\xBF" "a1", "\xC3", "a\xE4\xB8", "\xE4", "\xF0\x9F\x98", "\xC3\xA9\xE4\xB8\xAD" "z",    // stray and cut off
  };
  for (const auto& e : edges) EXPECT_EQ(count_content_characters(e), decoded_count(e)) << e;
  // Random bytes weighted towards lead and continuation bytes.
  std::uint32_t state = 12345;
  const unsigned char pool[] = {'a', 'Z', '5', ' ', 0x80, 0xBF, 0xC3, 0xDF, 0xE0, 0xE3, 0xE4, 0xE9, 0xEA, 0xEF, 0xF0, 0xF4, 0xFF, 0x90, 0x8F};
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    for (int i = 0; i < 24; ++i) {
      state = state * 1103515245u + 12345u;
      bytes.push_back(static_cast<char>(pool[(state >> 16) % sizeof pool]));
      const std::string_view text(bytes);
      ASSERT_EQ(count_content_characters(text), decoded_count(text)) << ::testing::PrintToString(bytes);
    }
  }
}

struct TextCase {
  const char* name;
  std::string bytes;
  std::string status;
  std::string text;
};

TEST(ParseText, DecodesStrictlyInOrder) {
  const std::string gbk = "\xC4\xE3\xBA\xC3";  // 你好 in GBK
  const TextCase cases[] = {
      {"empty", "", "可直接解析", ""},
      {"utf8", "你好 abc", "可直接解析", "你好 abc"},
      {"utf8 bom", "\xEF\xBB\xBF你好", "可直接解析", "你好"},
      {"gbk", gbk, "可直接解析", "你好"},
      {"utf16le bom", "\xFF\xFE" + utf16le(u"你好"), "可直接解析", "你好"},
      {"utf16be bom", std::string("\xFE\xFF\x4F\x60\x59\x7D", 6), "可直接解析", "你好"},
      {"utf16 without bom", utf16le(u"ab"), "需特殊处理", ""},
      {"gb18030 rejects 80", "\x80\x80\x80", "需特殊处理", ""},
      {"gb18030 rejects ff", "ab\xFF", "需特殊处理", ""},
      {"zero byte late", std::string(5000, 'a') + std::string(1, '\0'), "可直接解析", ""},
      {"utf16 odd length", "\xFF\xFE\x41", "需特殊处理", ""},
      {"utf16 lone surrogate", "\xFF\xFE" + utf16le(u"a") + std::string("\x00\xD8", 2), "需特殊处理", ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const ParseResult r = parse_text(dir.write("a.txt", c.bytes));
    EXPECT_EQ(r.status, c.status) << c.name;
    if (c.status == "可直接解析" && std::string(c.name) != "zero byte late") {
      EXPECT_EQ(r.text, c.text) << c.name;
    }
    if (c.status == "需特殊处理") {
      EXPECT_EQ(r.issue, "文字编码异常，建议重新保存文件") << c.name;
    }
  }
}

TEST(ParseText, ReportsContentLengthOfTheDecodedText) {
  TempDir dir;
  const ParseResult r = parse_text(dir.write("a.md", "# 标题\n正文 text 12"));
  EXPECT_EQ(r.status, "可直接解析");
  EXPECT_EQ(r.content_length, 10);
  EXPECT_EQ(r.document_scale, 0);
  EXPECT_EQ(r.scale_unit, "");
}

TEST(ParseDocument, DispatchesByLowerCasedSuffix) {
  TempDir dir;
  EXPECT_EQ(parse_document(dir.write("A.TXT", "文本")).status, "可直接解析");
  const struct { const char* name; const char* status; const char* issue; } cases[] = {
      {"旧合同.doc", "需特殊处理", "旧版Office文件，建议转换为常用格式"},
      {"b.XLS", "需特殊处理", "旧版Office文件，建议转换为常用格式"},
      {"c.ppt", "需特殊处理", "旧版Office文件，建议转换为常用格式"},
      {"数据.csv", "暂无法解析", "第一版暂不支持读取此类文件"},
      {"photo.png", "暂无法解析", "第一版暂不支持读取此类文件"},
      {"LICENSE", "暂无法解析", "第一版暂不支持读取此类文件"},
  };
  for (const auto& c : cases) {
    const ParseResult r = parse_document(dir.write(c.name, "x"));
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.issue, c.issue) << c.name;
    EXPECT_EQ(r.content_length, 0);
    EXPECT_EQ(r.text, "");
  }
}

TEST(ParseDocument, MapsEveryReaderFailureToItsIssueText) {
  TempDir dir;
  const auto path = dir.write("a.txt", "x");
  const auto throwing = [](auto make) {
    std::map<std::string, Reader, std::less<>> table{
        {".txt", [make](const std::filesystem::path&) -> ParseResult { make(); return {}; }}};
    return table;
  };
  const struct {
    std::function<void()> fail;
    const char* issue;
  } cases[] = {
      {[] { throw ReadFailure(FailureKind::reader_missing, "ImportError"); },
       "缺少本地解析组件，请重新安装完整工具"},
      {[] { throw std::filesystem::filesystem_error("x", std::make_error_code(std::errc::permission_denied)); },
       "文件无法访问，请检查权限或是否被占用"},
      {[] { fail_damaged(BAD_ZIP_FILE); }, "文件可能损坏或格式异常（BadZipFile）"},
      {[] { throw std::filesystem::filesystem_error("x", std::make_error_code(std::errc::no_such_file_or_directory)); },
       "文件可能损坏或格式异常（FileNotFoundError）"},
      {[] { throw std::filesystem::filesystem_error("x", std::make_error_code(std::errc::io_error)); },
       "文件可能损坏或格式异常（OSError）"},
      {[] { fail_other(PDF_READ_ERROR); }, "文件读取异常（PdfReadError）"},
      {[] { throw std::bad_alloc(); }, "文件读取异常（MemoryError）"},
  };
  for (const auto& c : cases) {
    const ParseResult r = parse_document(path, throwing(c.fail));
    EXPECT_EQ(r, ParseResult::special(c.issue)) << c.issue;
  }
}

TEST(ParseDocument, AMissingReaderLeavesOtherSuffixesReadable) {
  TempDir dir;
  std::map<std::string, Reader, std::less<>> table{
      {".txt", parse_text},
      {".md", [](const std::filesystem::path&) -> ParseResult {
         throw ReadFailure(FailureKind::reader_missing, "ImportError");
       }}};
  EXPECT_EQ(parse_document(dir.write("a.md", "x"), table).issue,
            "缺少本地解析组件，请重新安装完整工具");
  EXPECT_EQ(parse_document(dir.write("a.txt", "x"), table).status, "可直接解析");
}

TEST(ParseDocument, TextThatIsNotUtf8IsRepairedAtTheBoundary) {
  TempDir dir;
  // A reader that lets stray bytes through: a cut sequence, a lone
  // continuation byte and an encoded surrogate.
  const std::map<std::string, Reader, std::less<>> table{
      {".txt", [](const std::filesystem::path&) {
         return direct_result("报告\xE6\x8A" "ab\x80\xED\xA0\x80" "完");
       }}};
  const ParseResult r = parse_document(dir.write("a.txt", "x"), table);
  EXPECT_EQ(r.status, "可直接解析");
  EXPECT_EQ(r.text, "报告\uFFFD\uFFFDab\uFFFD\uFFFD\uFFFD\uFFFD完");
  EXPECT_EQ(r.content_length, 5);
}

TEST(ParseDocument, NeverOpensPipesAndReportsVanishedOrLockedFiles) {
  TempDir dir;
  // Pipes, sockets and devices, under every suffix that has a reader, get
  // the access failure without being opened (opening a pipe would block).
  for (const char* suffix : {".txt", ".md", ".pdf", ".docx", ".xlsx", ".pptx"}) {
    SCOPED_TRACE(suffix);
    const auto fifo = dir.path() / (std::string("p") + suffix);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(parse_document(fifo).issue, "文件无法访问，请检查权限或是否被占用");

    const auto socket_path = dir.path() / (std::string("s") + suffix);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.native().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(parse_document(socket_path).issue, "文件无法访问，请检查权限或是否被占用");
    ::close(sock);

    const auto device = dir.path() / (std::string("d") + suffix);
    std::filesystem::create_symlink("/dev/zero", device);
    EXPECT_EQ(parse_document(device).issue, "文件无法访问，请检查权限或是否被占用");
  }
  EXPECT_EQ(parse_document(dir.path() / "gone.txt").issue,
            "文件可能损坏或格式异常（FileNotFoundError）");
  if (::geteuid() != 0) {  // root reads everything
    const auto locked = dir.write("locked.txt", "x");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    EXPECT_EQ(parse_document(locked).issue, "文件无法访问，请检查权限或是否被占用");
  }
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

TEST(ParseDocument, TextTooLargeToHoldIsAMemoryFailureWithoutReading) {
  testing::TempDir dir;
  const auto path = dir.write("huge.txt", "");
  std::filesystem::resize_file(path, MAX_READ_BYTES + 1);  // sparse: nothing is written
  EXPECT_EQ(parse_document(path).issue, "文件读取异常（MemoryError）");
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

std::string sha256_of_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  platform::Sha256 hash;
  hash.update(bytes);
  return platform::hex_text(hash.digest());
}

// Reading a file once for its text and its digest gives the same reading
// result as reading it by its path, and the digest of exactly its bytes;
// documents that are not read, and reads that fail, give no digest.
TEST(ParseDocumentOnce, SameResultAndTheDigestOfTheBytesRead) {
  TempDir dir;
  std::vector<std::filesystem::path> read_whole;
  for (const char* folder : {"office", "pdf"})
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(VARNEL_FIXTURES_DIR) / folder))
      read_whole.push_back(entry.path());
  read_whole.push_back(dir.write("说明.txt", "正文第一行\n第二行"));
  read_whole.push_back(dir.write("gb.md", "\xD5\xFD\xCE\xC4"));  // GB 18030
  read_whole.push_back(dir.write("空.docx", ""));                   // not a zip archive at all
  read_whole.push_back(dir.write("坏.pdf", "%PDF-1.4 broken"));
  for (const auto& path : read_whole) {
    std::optional<ReadDigest> digest;
    EXPECT_EQ(parse_document(path, digest), parse_document(path)) << path;
    ASSERT_TRUE(digest.has_value()) << path;
    EXPECT_EQ(platform::hex_text(digest->digest), sha256_of_file(path)) << path;
    EXPECT_EQ(digest->size, std::filesystem::file_size(path)) << path;
  }
  // An Office file above the whole-read size is left to its reader, which reads only the parts it needs.
  const std::filesystem::path large = dir.write("大.xlsx", "");
  std::filesystem::resize_file(large, ooxml::WHOLE_READ_BYTES + 1);  // sparse: nothing is written
  for (const auto& path : {dir.write("旧.doc", "x"), dir.write("图.jpg", "x"), dir.path() / "不存在.pdf", large}) {
    std::optional<ReadDigest> digest = ReadDigest{platform::Digest{}, 1};
    EXPECT_EQ(parse_document(path, digest), parse_document(path)) << path;
    EXPECT_FALSE(digest.has_value()) << path;
  }
}

}  // namespace
}  // namespace varnel
