#pragma once
// The SHA-256 (lower-case hexadecimal) of each document of a scan, keyed by
// its relative path: what finds a document again after a move or a rename.
#include <map>
#include <string>

namespace varnel {

using ContentHashes = std::map<std::string, std::string>;

}  // namespace varnel
