#pragma once
// Splitting a document's Markdown into chunks for retrieval pipelines.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::kb_package {

inline constexpr std::size_t DEFAULT_CHUNK_SIZE = 800;
inline constexpr std::size_t MIN_CHUNK_SIZE = 200;
inline constexpr std::size_t MAX_CHUNK_SIZE = 4000;
inline constexpr std::string_view TRAIL_SEPARATOR = " > ";

// One chunk: `text` is `prefix` (the heading trail, and a table's header
// rows when the chunk begins inside that table) followed by a slice of the
// body. A plain value.
struct Chunk {
  std::string text;
  std::size_t body_start = 0;  // code points of `text` before the slice: the prefix
  std::string heading_trail;   // "第一章 总则 > 第三条"; "" before the first heading
};

// Splits `body` into chunks of at most `max_code_points` code points each:
// at headings first, then between paragraphs, then after sentence ends
// (。！？.!?), and inside a table only between rows. Only a single sentence
// or table row longer than a chunk is cut elsewhere. The slices, in order,
// give back `body` exactly. Throws std::invalid_argument for a size outside
// MIN_CHUNK_SIZE to MAX_CHUNK_SIZE.
std::vector<Chunk> split_into_chunks(std::string_view body, std::size_t max_code_points = DEFAULT_CHUNK_SIZE);

}  // namespace varnel::kb_package
