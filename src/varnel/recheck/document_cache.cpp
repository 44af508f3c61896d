/*
 * Stores what a scan learned about its documents in one binary file and answers later lookups from
 * it. The writer passes header, entries and end mark through put(), which hashes the bytes as it
 * writes them; keep() appends the hash and moves the file into place. read() checks the header,
 * then the hash, then decodes each entry once to index its offset by path. find() decodes a single
 * entry again from that offset. The layout carries no field names, so the put_ functions and
 * Cursor have to change together, along with CACHE_FORMAT_VERSION.
 */
#include "varnel/recheck/document_cache.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "varnel/planner/categories.hpp"
#include "varnel/planner/scoring.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/platform/replace_file.hpp"
#include "varnel/version.hpp"

namespace fs = std::filesystem;

namespace varnel::recheck {

namespace {

constexpr std::string_view MAGIC = "varnel-document-cache\n";
// An ENTRY byte stands before each entry; END takes its place after the last one and is followed
// by the number of entries.
constexpr char ENTRY = 1;
constexpr char END = 0;
// A file whose modification time is this close to the start of the scan that
// kept it may have changed again within the same second after it was read:
// it is read again rather than trusted.
constexpr std::int64_t RACY_SECONDS = 2;

// ------------------------------------------------------------- encoding
// Little-endian fixed widths, texts as a 32-bit length and their bytes.

void put_u64(std::string& out, std::uint64_t value) {
  // Shifting makes the layout independent of the machine's byte order: 258 is written as 02 01 and
  // six zero bytes.
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}
void put_i64(std::string& out, std::int64_t value) { put_u64(out, static_cast<std::uint64_t>(value)); }
void put_text(std::string& out, std::string_view text) {
  // Without this check the cast below would cut the length to 32 bits, and the reader would lose
  // its place in everything that follows.
  if (text.size() > UINT32_MAX) throw std::length_error("text too long for the document cache");
  const auto size = static_cast<std::uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((size >> (8 * i)) & 0xff));
  out.append(text);
}
void put_bool(std::string& out, bool value) { out.push_back(value ? 1 : 0); }
void put_digest(std::string& out, const std::optional<platform::Digest>& digest) {
  put_bool(out, digest.has_value());
  if (digest) out.append(reinterpret_cast<const char*>(digest->bytes.data()), digest->bytes.size());
}

// Reads what the put_ functions wrote; any read past the end, or a value
// out of its range, is damage.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
  // Thrown for malformed input and caught by name in read(). It does not derive from
  // std::exception, so a handler for that type would miss it.
  struct Damaged {};

  std::string_view take(std::size_t size) {
    // at_ never passes the end here, so the subtraction cannot wrap. Testing at_ + size instead
    // could overflow for a huge size read from a damaged file.
    if (size > bytes_.size() - at_) throw Damaged{};
    const std::string_view part = bytes_.substr(at_, size);
    at_ += size;
    return part;
  }
  std::uint64_t u64() {
    const std::string_view part = take(8);
    std::uint64_t value = 0;
    // Starts from the last byte, the highest one: 02 01 00... gives 1, then 1 * 256 + 2 = 258. The
    // cast to unsigned char matters where char is signed, since a byte such as ff would otherwise
    // widen to all ones and overwrite the higher bits.
    for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(part[i]);
    return value;
  }
  std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
  std::string_view text() {
    const std::string_view part = take(4);
    std::uint32_t size = 0;
    for (int i = 3; i >= 0; --i) size = (size << 8) | static_cast<unsigned char>(part[i]);
    return take(size);
  }
  bool flag() {
    const char value = take(1)[0];
    if (value != 0 && value != 1) throw Damaged{};
    return value == 1;
  }
  char byte() { return take(1)[0]; }
  std::optional<platform::Digest> digest() {
    if (!flag()) return std::nullopt;
    platform::Digest digest;
    std::memcpy(digest.bytes.data(), take(digest.bytes.size()).data(), digest.bytes.size());
    return digest;
  }
  std::size_t offset() const { return at_; }
  // Does not check its argument: pass only a position that offset() gave for the same bytes, as
  // find() does.
  void seek(std::size_t at) { at_ = at; }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// The path's own units as raw bytes, two per unit on Windows and one elsewhere. Nothing is
// normalised or converted, so paths match only when they are spelled identically, letter case
// included.
std::string native_bytes(const fs::path::string_type& native) {
  return std::string(reinterpret_cast<const char*>(native.data()), native.size() * sizeof(fs::path::value_type));
}

// One entry: the path, then the reading's part of the record and the facts.
void put_entry(std::string& out, const ExaminedDocument& document) {
  // The order of the fields is the format: entry_head() reads the first three items, entry_rest()
  // the others. The record and the parsed facts each have a content length, and both are kept.
  const FileRecord& record = document.record;
  const DocumentFacts& facts = document.facts;
  put_text(out, native_bytes(facts.path));
  put_u64(out, record.size_bytes);
  put_bool(out, record.modified_seconds.has_value());
  // Written even when there is no time, with the flag before it telling a real 0 from an absent
  // one.
  put_i64(out, record.modified_seconds.value_or(0));
  for (std::string_view text : {std::string_view(record.category), std::string_view(record.display_type),
                                std::string_view(record.scan_status), std::string_view(record.scan_note),
                                std::string_view(record.parse_status), std::string_view(record.scale_unit),
                                std::string_view(record.parse_issue)})
    put_text(out, text);
  put_i64(out, record.content_length);
  put_i64(out, record.document_scale);
  put_digest(out, record.content_digest);
  put_text(out, facts.parsed.status);
  put_i64(out, facts.parsed.content_length);
  put_text(out, facts.parsed.issue);
  put_u64(out, facts.parsed.layout_warnings.size());
  for (const std::string& warning : facts.parsed.layout_warnings) put_text(out, warning);
  // The bits of the double are stored as they are, so the ratio comes back exactly, without
  // rounding through text.
  put_u64(out, std::bit_cast<std::uint64_t>(facts.garbled_ratio));
  put_u64(out, facts.sensitive_risks.size());
  for (const auto& [label, count] : facts.sensitive_risks) {
    put_text(out, label);
    put_i64(out, count);
  }
  put_digest(out, facts.text_hash);
  put_text(out, facts.title_key.key);
  put_bool(out, facts.title_key.has_marker);
  put_text(out, document.knowledge_base);
}

// The part of an entry that decides whether it still applies, kept at the front so that find() can
// reject a changed file without decoding the rest. `path` is a view into the cursor's bytes and
// lives no longer than they do.
struct EntryHead {
  std::string_view path;
  std::uint64_t size = 0;
  std::optional<std::int64_t> modified_seconds;
};

EntryHead entry_head(Cursor& in) {
  EntryHead head;
  head.path = in.text();
  head.size = in.u64();
  const bool has_time = in.flag();
  const std::int64_t seconds = in.i64();
  if (has_time) head.modified_seconds = seconds;
  return head;
}

KnownDocuments::Known entry_rest(Cursor& in) {
  KnownDocuments::Known known;
  FileRecord::Details& details = known.details;
  // The same seven fields in the same order as in put_entry(). All are plain texts, so a swapped
  // pair would decode without an error into the wrong fields.
  for (std::string* text : {&details.category, &details.display_type, &details.scan_status, &details.scan_note,
                            &details.parse_status, &details.scale_unit, &details.parse_issue})
    *text = std::string(in.text());
  details.content_length = in.i64();
  details.document_scale = in.i64();
  known.content_digest = in.digest();
  known.parsed.status = std::string(in.text());
  known.parsed.content_length = in.i64();
  known.parsed.issue = std::string(in.text());
  const std::uint64_t warnings = in.u64();
  // The count comes from the file, so nothing is reserved for it. Each warning takes at least its
  // four length bytes, and a count that is too large ends in Damaged when the bytes run out.
  for (std::uint64_t i = 0; i < warnings; ++i) known.parsed.layout_warnings.emplace_back(in.text());
  known.garbled_ratio = std::bit_cast<double>(in.u64());
  const std::uint64_t risks = in.u64();
  for (std::uint64_t i = 0; i < risks; ++i) {
    // Read in a statement of its own: the order in which a call evaluates its arguments is
    // unspecified, and the label has to be taken before the count.
    std::string label(in.text());
    known.sensitive_risks.emplace_back(std::move(label), in.i64());
  }
  known.text_hash = in.digest();
  known.title_key.key = std::string(in.text());
  known.title_key.has_marker = in.flag();
  known.knowledge_base = std::string(in.text());
  return known;
}

// Everything a cache is bound to, in the order header_refusal() checks it, followed by the time
// that find() compares with.
std::string header(const fs::path& root, std::int64_t written_from) {
  std::string out(MAGIC);
  put_u64(out, CACHE_FORMAT_VERSION);
  put_text(out, VERSION);
  put_digest(out, rules_fingerprint());
  put_text(out, native_bytes(root.native()));
  put_i64(out, written_from);
  return out;
}

// The label, the number of texts and each length go into the hash, so that boundaries count: "ab",
// "c" and "a", "bc" give different digests although their letters run together alike.
void feed_texts(platform::Sha256& sha, std::string_view label, auto&& texts) {
  std::string part;
  put_text(part, label);
  put_u64(part, std::size(texts));
  for (const auto& text : texts) put_text(part, text);
  sha.update(part);
}

}  // namespace

// Hashes the tables in a fixed order, so reordering a table changes the result just as editing it
// does. A rule that is not fed in here can change without this digest noticing, and a new table or
// weight that affects a reading has to be added. The digest is computed anew on each call.
platform::Digest rules_fingerprint() {
  platform::Sha256 sha;
  const auto table_texts = [](const SuffixTable& table) {
    std::vector<std::string_view> texts;
    for (const auto& [suffix, type] : table) texts.insert(texts.end(), {suffix, type});
    return texts;
  };
  feed_texts(sha, "supported", table_texts(SUPPORTED_DOCUMENTS));
  feed_texts(sha, "legacy", table_texts(LEGACY_DOCUMENTS));
  feed_texts(sha, "other business", table_texts(OTHER_BUSINESS_FILES));
  feed_texts(sha, "ignored names", IGNORED_NAMES);
  feed_texts(sha, "ignored prefixes", IGNORED_PREFIXES);
  feed_texts(sha, "ignored directories", IGNORED_DIRECTORIES);
  for (const KnowledgeCategory& category : CATEGORIES) feed_texts(sha, category.name, category.keywords);
  for (const KnowledgeCategory& category : SPECIALIZED_CATEGORIES) feed_texts(sha, category.name, category.keywords);
  feed_texts(sha, "generic folders", GENERIC_FOLDER_NAMES);
  std::string weights;
  // Eight weights of eight bytes each, 64 in all. The fixed width makes the order enough to tell
  // them apart.
  for (const std::int64_t weight : {std::int64_t(ANCHOR_WEIGHT), std::int64_t(FOLDER_WEIGHT), std::int64_t(FILE_WEIGHT),
                                    std::int64_t(BODY_WEIGHT), std::int64_t(BODY_SCORE_CAP),
                                    std::int64_t(BODY_SCAN_LIMIT), std::int64_t(MIN_CHOICE_SCORE),
                                    std::int64_t(MIN_TIED_SCORE)})
    put_i64(weights, weight);
  sha.update(weights);
  return sha.digest();
}

// ------------------------------------------------------------- reading

namespace {

// The header's verdict on a cache: nothing when it was written for `root`
// by this program under these rules. Damaged when cut short.
std::optional<DocumentCache::Refusal> header_refusal(Cursor& in, const fs::path& root) {
  if (in.take(MAGIC.size()) != MAGIC) return DocumentCache::Refusal{"不是文档缓存"};
  // Checked right after the magic, before any field whose layout another format version might have
  // changed.
  if (in.u64() != CACHE_FORMAT_VERSION) return DocumentCache::Refusal{"格式版本不同"};
  if (in.text() != VERSION) return DocumentCache::Refusal{"程序版本不同"};
  // rules_fingerprint() gives a plain digest; one marked absent in the file compares unequal to it
  // and is refused too.
  if (in.digest() != rules_fingerprint()) return DocumentCache::Refusal{"规则不同"};
  if (in.text() != native_bytes(root.native())) return DocumentCache::Refusal{"来自另一个文件夹"};
  return std::nullopt;
}

// Enough for any header: a cache of another folder is refused having read only this.
constexpr std::size_t HEADER_READ = 64 * 1024;

}  // namespace

// Failures to open, read, allocate or decode come back as a Refusal. The cheap header checks come
// before the hash, so a cache for other rules or another folder is turned down without reading a
// large file to its end.
std::variant<DocumentCache, DocumentCache::Refusal> DocumentCache::read(const fs::path& file, const fs::path& root) {
  constexpr std::size_t DIGEST_BYTES = sizeof(platform::Digest::bytes);
  DocumentCache cache;
  try {
    std::ifstream in(file, std::ios::binary);
    if (!in) return Refusal{"无法打开"};
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) return Refusal{"无法读取大小"};
    // At least 22 + 32 = 54 bytes, which also keeps the subtraction of DIGEST_BYTES below from
    // wrapping.
    if (size < MAGIC.size() + DIGEST_BYTES) return Refusal{"不是文档缓存"};
    cache.bytes_.resize(static_cast<std::size_t>(size));
    const auto read_upto = [&](std::size_t from, std::size_t to) {
      in.read(cache.bytes_.data() + from, static_cast<std::streamsize>(to - from));
      return in.gcount() == static_cast<std::streamsize>(to - from);
    };
    const std::size_t head = std::min<std::size_t>(cache.bytes_.size(), HEADER_READ);
    if (!read_upto(0, head)) return Refusal{"读取不全"};
    Cursor header(std::string_view(cache.bytes_).substr(0, head));
    if (auto refusal = header_refusal(header, root)) return *refusal;
    // For a file of up to 64 KiB `head` is already the whole size; this then asks for zero bytes
    // and succeeds.
    if (!read_upto(head, cache.bytes_.size())) return Refusal{"读取不全"};
  } catch (const Cursor::Damaged&) {
    return Refusal{"已损坏"};
  } catch (const std::bad_alloc&) {
    return Refusal{"内存不足"};
  } catch (const std::length_error&) {
    return Refusal{"内存不足"};
  }
  const std::string_view bytes = cache.bytes_;
  const std::string_view body = bytes.substr(0, bytes.size() - DIGEST_BYTES);
  {
    platform::Sha256 sha;
    sha.update(body);
    const platform::Digest digest = sha.digest();
    if (std::memcmp(digest.bytes.data(), bytes.data() + body.size(), DIGEST_BYTES) != 0) return Refusal{"已损坏"};
  }
  try {
    Cursor in(body);
    header_refusal(in, root);  // checked above; passed over here
    cache.written_from_ = in.i64();
    std::uint64_t count = 0;
    // Any byte other than ENTRY ends the loop. The count and the end position checked after it
    // must then agree, so leftover bytes are refused.
    while (in.byte() == ENTRY) {
      const std::size_t at = in.offset();
      const EntryHead head = entry_head(in);
      entry_rest(in);  // every entry is checked whole now, so that a lookup cannot fail
      // The key is a view into cache.bytes_, which must not be changed from here on. Of two
      // entries with the same path the first stays in the index, while both count towards the
      // total.
      cache.index_.emplace(head.path, at);
      ++count;
    }
    if (in.u64() != count || in.offset() != body.size()) return Refusal{"已损坏"};
  } catch (const Cursor::Damaged&) {
    return Refusal{"已损坏"};
  } catch (const std::bad_alloc&) {
    return Refusal{"内存不足"};
  }
  return cache;
}

// Decodes a fresh copy with a cursor of its own and changes no member, which is what lets several
// threads call it at once. No Damaged is caught here because read() has already decoded each
// indexed entry from the same bytes.
std::optional<KnownDocuments::Known> DocumentCache::find(const fs::path::string_type& path,
                                                         const platform::FileStatus& status) const {
  const auto found = index_.find(native_bytes(path));
  if (found == index_.end()) return std::nullopt;
  Cursor in(bytes_);
  in.seek(found->second);
  const EntryHead head = entry_head(in);
  // An entry kept without a time equals no number and is never used. With written_from_ 1000, a
  // file modified at 998 gives 1000 and may be reused; one modified at 999 gives 1001 and is read
  // again.
  if (head.size != status.size || head.modified_seconds != status.modified_seconds ||
      status.modified_seconds + RACY_SECONDS > written_from_)
    return std::nullopt;
  return entry_rest(in);
}

// ------------------------------------------------------------- writing

DocumentCacheWriter::DocumentCacheWriter(const fs::path& root)
    : temporary_(platform::create_temporary_beside(fs::temp_directory_path() / platform::path_from_text(std::string(CACHE_FILE_NAME)),
                                                   "无法创建文档缓存")),
      out_(temporary_, std::ios::binary | std::ios::trunc),
      digest_(std::make_unique<platform::Sha256>()) {
  // Taken when the writer is made, so make it before the scan reads its first document. A later
  // start would let files that changed during the reading pass the check in find().
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  put(header(root, static_cast<std::int64_t>(now)));
}

DocumentCacheWriter::~DocumentCacheWriter() {
  // Closed first because Windows does not delete a file that this stream still holds open. Closing
  // again after keep() does no harm.
  out_.close();
  platform::remove_temporary(temporary_);  // nothing there once kept
}

void DocumentCacheWriter::put(std::string_view bytes) {
  // The first failure is remembered and later writes are skipped; keep() reports it, so a full
  // disk does not interrupt the scan.
  if (failed_) return;
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  digest_->update(bytes);
  if (!out_) failed_ = true;
}

void DocumentCacheWriter::add(const ExaminedDocument& document) {
  // Built in memory first: if a text is too long and put_entry() throws, no part of the entry has
  // reached the file or the hash.
  std::string entry(1, ENTRY);
  put_entry(entry, document);
  put(entry);
  ++count_;
}

fs::path DocumentCacheWriter::keep(const fs::path& folder) {
  std::string end(1, END);
  put_u64(end, count_);
  put(end);
  // Finishes the hash object, so keep() can be called only once and nothing may be added after it.
  const platform::Digest digest = digest_->digest();
  // Written past put(), since the digest must not become part of its own input.
  out_.write(reinterpret_cast<const char*>(digest.bytes.data()), digest.bytes.size());
  // Closing flushes the buffer, so a late write error shows only now. It has to come before the
  // check below and before the file is moved.
  out_.close();
  if (failed_ || !out_)
    throw fs::filesystem_error("无法写入文档缓存", temporary_, std::make_error_code(std::errc::io_error));
  const fs::path target = folder / platform::path_from_text(std::string(CACHE_FILE_NAME));
  platform::remove_stale_temporaries(folder, {CACHE_FILE_NAME});
  try {
    // On success the temporary name is gone. After the copy below it still exists, and the
    // destructor removes it.
    platform::replace_file(temporary_, target, "无法保存文档缓存");
  } catch (const fs::filesystem_error&) {
    // The temporary folder on another volume: copied beside the target first.
    const fs::path beside = platform::create_temporary_beside(target, "无法保存文档缓存");
    try {
      fs::copy_file(temporary_, beside, fs::copy_options::overwrite_existing);
      platform::replace_file(beside, target, "无法保存文档缓存");
    } catch (...) {
      // Whatever failed, the half-made copy beside the target goes before the error reaches the
      // caller.
      platform::remove_temporary(beside);
      throw;
    }
  }
  return target;
}

}  // namespace varnel::recheck
