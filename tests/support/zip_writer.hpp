#pragma once
// Writes small zip archives for tests from (member name, content) pairs.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace varnel::testing {

using ZipMembers = std::vector<std::pair<std::string, std::string>>;

// Members are written in the given order, deflated unless `store`.
void write_zip(const std::filesystem::path& path, const ZipMembers& members, bool store = false);

// Rewrites the uncompressed size a member's local and central headers
// declare, leaving its data alone (for archives that lie about sizes).
void set_declared_size(const std::filesystem::path& path, const std::string& member, std::uint32_t size);

// Minimal packages around the given main parts; relationship ids are rId1,
// rId2, ... in the order of the parts listed.
ZipMembers docx_members(const std::string& document_xml);
// sheets: (name, worksheet xml); shared_strings empty for none.
ZipMembers xlsx_members(const std::vector<std::pair<std::string, std::string>>& sheets,
                        const std::vector<std::string>& shared_strings = {});
ZipMembers pptx_members(const std::vector<std::string>& slide_xmls);

// XML escaping for text placed in the parts above.
std::string xml_escape(const std::string& text);

}  // namespace varnel::testing
