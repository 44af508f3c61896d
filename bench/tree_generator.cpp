/*
 * Builds a folder tree of Chinese-named files filled with made-up business text, small office
 * documents or random bytes behind a file signature. write_tree makes a TreeWriter, whose
 * constructor picks a branching factor and whose fill writes one folder's files, then recurses
 * into subfolders until the requested file count is reached. A tree's random choices all come from
 * one Random, so adding, dropping or moving a single draw changes what is generated after it. The
 * summary also steers the walk: finish counts files as they land on disk, and remaining compares
 * that count with the request.
 */
#include "tree_generator.hpp"

#include <algorithm>
#include <chrono>
#include <deque>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string_view>

#include "office_documents.hpp"

#include "varnel/format/numbers.hpp"
#include "varnel/platform/paths.hpp"

namespace varnel::bench {

using namespace std::string_view_literals;

// The state moves by a fixed step per call and the mixing works on a copy, so the n-th value
// depends only on the seed and n.
std::uint64_t Random::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// The limit is a multiple of n, so each remainder has equally many accepted values. For n = 10,
// UINT64_MAX ends in 5, the limit ends in 0, and the top six values are drawn again. n = 0 would
// divide by zero.
std::uint64_t Random::below(std::uint64_t n) {
  // Rejection keeps the result uniform; the loop almost never repeats.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
  std::uint64_t x;
  do x = next();
  while (x >= limit);
  return x % n;
}

namespace {

using Words = std::vector<std::string_view>;

// A plain sentence is joined from one entry each of SUBJECTS, ACTIONS, OBJECTS and TAILS, so any
// entry must read well next to any entry of its neighbours.
const Words SUBJECTS = {"公司", "本部门", "项目组", "财务部", "人力资源部", "销售中心", "客户服务部",
                        "采购部", "质量管理部", "信息技术部", "行政部", "各分公司", "全体员工",
                        "项目经理", "部门负责人", "审计小组", "市场部", "生产车间"};
const Words ACTIONS = {"应当按照", "负责组织", "需要及时完成", "统一安排", "定期开展", "严格执行",
                       "认真落实", "牵头推进", "配合做好", "按季度复核", "每月汇总", "重新梳理"};
const Words OBJECTS = {"年度预算编制工作", "员工培训计划", "客户回访记录的整理", "合同审批流程",
                       "报销单据的审核", "供应商评估", "产品质量检查", "信息系统账号管理",
                       "会议纪要的归档", "考勤制度", "安全生产检查", "招聘需求的确认",
                       "固定资产盘点", "销售目标的分解", "项目验收材料", "投标文件的准备",
                       "售后服务标准", "库存数据的核对", "数据备份策略", "差旅费用标准"};
const Words TAILS = {"并于每月五日前提交汇总表", "确保数据准确完整", "相关记录保存三年",
                     "如有疑问请及时与主管沟通", "具体要求见附件", "由分管领导签字确认",
                     "逾期未提交的按制度处理", "结果纳入季度绩效考核", "同时抄送财务部备案",
                     "必要时组织专题会议讨论", "并在系统中登记处理结果", "避免重复录入"};
const Words CONNECTIVES = {"同时", "此外", "原则上", "对于特殊情况", "在实际执行中", "根据上级要求",
                           "为提高工作效率", "自2024年1月1日起", "经总经理办公会研究决定"};
const Words HEADINGS = {"总则", "适用范围", "职责分工", "工作流程", "审批权限", "费用标准",
                        "考核办法", "附则", "注意事项", "会议决议", "项目进展", "风险与问题"};
const Words NUMERALS = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
const Words SURNAMES = {"张", "王", "李", "刘", "陈", "杨", "赵", "黄", "周", "吴", "徐", "孙"};
// Parallel to SURNAMES, as GIVEN_PINYIN is to GIVEN: person uses one index for both tables, so
// entries must be added or moved in pairs.
const Words SURNAMES_PINYIN = {"zhang", "wang", "li",  "liu", "chen", "yang",
                               "zhao",  "huang", "zhou", "wu", "xu",   "sun"};
const Words GIVEN = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳"};
const Words GIVEN_PINYIN = {"wei", "fang", "na", "min", "jing", "li",
                            "qiang", "lei", "jun", "yang", "yong", "yan"};
const Words MAIL_DOMAINS = {"example.com", "corp.example.cn", "mail.example.com.cn", "example.net"};
const Words SALARY_WORDS = {"基本工资", "岗位工资", "月薪", "年薪", "应发工资", "实发工资", "税前工资"};
const Words CONTRACT_WORDS = {"本合同总金额为", "本合同金额：", "本协议金额为", "本合同总价为"};
const Words CARD_WORDS = {"收款账号：", "银行卡号：", "开户行账号：", "卡号"};
const Words CONFIDENTIAL_LINES = {"密级：机密", "文件密级：秘密", "【内部机密】", "仅限内部使用",
                                  "禁止外传", "机密★5年"};

void append_digits(std::string& out, std::size_t n, Random& random) {
  for (std::size_t i = 0; i < n; ++i) out += static_cast<char>('0' + random.below(10));
}

// An 18-character ID-like run; about half carry a correct check character.
void append_id(std::string& out, Random& random) {
  static constexpr int WEIGHTS[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  // The body is 4 fixed digits, 2 random, 4 of year, 4 of month and day, and 3 random: 17, one for
  // each weight. The check character makes 18.
  std::string body = "1101";
  append_digits(body, 2, random);
  body += std::to_string(1960 + random.below(45));
  const unsigned month = 1 + static_cast<unsigned>(random.below(12));
  // Stopping at 28 gives a day that exists in every month, February included.
  const unsigned day = 1 + static_cast<unsigned>(random.below(28));
  body += (month < 10 ? "0" : "") + std::to_string(month) + (day < 10 ? "0" : "") + std::to_string(day);
  append_digits(body, 3, random);
  int sum = 0;
  for (int i = 0; i < 17; ++i) sum += (body[static_cast<std::size_t>(i)] - '0') * WEIGHTS[i];
  constexpr std::string_view CHECK = "10X98765432";
  out += body;
  // The weighted sum modulo 11 indexes CHECK, so a remainder of 2 gives 'X' and 3 gives '9'. The
  // other half take a random digit, which can still match by chance.
  out += random.chance(50) ? CHECK[static_cast<std::size_t>(sum % 11)] : static_cast<char>('0' + random.below(10));
}

// A 16- or 19-digit card-like run in groups of four; about half pass the Luhn check.
void append_card(std::string& out, Random& random) {
  const std::size_t length = random.chance(70) ? 16 : 19;
  std::string digits = "6222";
  // Four prefix digits plus length - 5 random ones leave room for exactly one check digit: 4 + 11
  // + 1 = 16.
  append_digits(digits, length - 5, random);
  int sum = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    int d = digits[digits.size() - 1 - i] - '0';
    // Counting starts from the right and doubles the first digit met, because the check digit is
    // not there yet and will take the undoubled last place. Subtracting 9 equals adding the two
    // digits: 8 doubles to 16, which gives 7.
    if (i % 2 == 0) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  // The outer modulo handles a sum that already ends in 0: a sum of 67 gives 3, while 70 gives 10
  // and so 0.
  const int check = (10 - sum % 10) % 10;
  digits += static_cast<char>('0' + (random.chance(50) ? check : static_cast<int>(random.below(10))));
  const bool spaced = random.chance(60);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Groups are counted from the left, so a 19-digit number ends in a group of three.
    if (spaced && i > 0 && i % 4 == 0) out += ' ';
    out += digits[i];
  }
}

// Returns the Chinese name and, when mail_name is not null, stores the same person's pinyin as
// "surname.given" for use in an address.
std::string person(Random& random, std::string* mail_name) {
  const std::size_t s = random.below(SURNAMES.size()), g = random.below(GIVEN.size());
  if (mail_name) *mail_name = std::string(SURNAMES_PINYIN[s]) + "." + std::string(GIVEN_PINYIN[g]);
  return std::string(SURNAMES[s]) + std::string(GIVEN[g]);
}

// One sentence, mostly plain prose; a few carry personal or business data.
void append_sentence(std::string& out, Random& random) {
  // The bounds are cumulative parts per thousand: below 12 is 1.2 % contacts, 12 to 21 is 1 %
  // e-mail, and so on. From 80 up, 92 % of sentences are plain prose. Widening one branch means
  // shifting the bounds after it.
  const auto roll = random.below(1000);
  if (roll < 12) {
    out += "联系人：" + person(random, nullptr) + "，手机：1";
    // The leading 1, a second digit from 3 to 9 and nine more digits make an 11-digit mobile
    // number.
    out += static_cast<char>('3' + random.below(7));
    append_digits(out, 9, random);
    out += "。";
  } else if (roll < 22) {
    std::string mail;
    // person fills mail while this statement runs, so the address has to be appended in a later
    // statement.
    out += "如需协助请发送邮件至" + person(random, &mail) + "（";
    out += mail + "@" + std::string(random.pick(MAIL_DOMAINS)) + "）。";
  } else if (roll < 28) {
    out += "员工" + person(random, nullptr) + "，身份证号：";
    append_id(out, random);
    out += "，已完成入职登记。";
  } else if (roll < 33) {
    out += std::string(random.pick(CARD_WORDS));
    append_card(out, random);
    out += "，开户行：中国工商银行。";
  } else if (roll < 40) {
    out += std::string(random.pick(SALARY_WORDS)) + "：";
    out += with_separators(static_cast<std::int64_t>(3000 + random.below(40000))) + (random.chance(80) ? "元" : " 元");
    out += "，按月发放。";
  } else if (roll < 44) {
    out += std::string(random.pick(CONTRACT_WORDS)) + "人民币";
    out += with_separators(static_cast<std::int64_t>(10000 + random.below(5000000))) + ".00元（含税）。";
  } else if (roll < 60) {
    out += "订单编号";
    append_digits(out, 8 + random.below(8), random);
    out += "已于2024年" + std::to_string(1 + random.below(12)) + "月" +
           std::to_string(1 + random.below(28)) + "日完成交付，金额" +
           std::to_string(100 + random.below(90000)) + "元。";
  } else if (roll < 80) {
    out += "本季度完成率为" + std::to_string(50 + random.below(50)) + "." +
           std::to_string(random.below(10)) + "%，较上年同期增长" + std::to_string(random.below(30)) +
           "%；详见OA系统中的Q" + std::to_string(1 + random.below(4)) + "报表。";
  } else {
    if (random.chance(30)) out += std::string(random.pick(CONNECTIVES)) + "，";
    out += random.pick(SUBJECTS);
    out += random.pick(ACTIONS);
    out += random.pick(OBJECTS);
    out += "，";
    out += random.pick(TAILS);
    out += random.chance(85) ? "。" : "；";
  }
}

// Returns the signature followed by random bytes up to size in total. A size below the signature's
// length still returns the whole signature.
std::string file_bytes(std::size_t size, std::string_view magic, Random& random) {
  std::string out(magic);
  out.reserve(size + 8);
  while (out.size() < size) {
    const std::uint64_t x = random.next();
    // Shifting takes the low byte first whatever the machine's byte order. Bytes of the last draw
    // beyond size are dropped.
    for (int i = 0; i < 8 && out.size() < size; ++i) out += static_cast<char>((x >> (8 * i)) & 0xFF);
  }
  return out;
}

struct FileType {
  std::string_view suffix;
  unsigned weight;  // out of 1000
  // A signature containing NUL bytes needs the sv literal: an ordinary literal converts to a view
  // that stops at the first NUL, which for .mp4 would leave it empty.
  std::string_view magic;
  // Selects generated prose over raw bytes, lets text_bytes fix the size, and decides whether the
  // file counts in text_files.
  bool text;
};

// Roughly what a company share holds.
const std::vector<FileType> MIXED_TYPES = {
    {".txt", 150, "", true},
    {".md", 80, "", true},
    {".docx", 170, "PK\x03\x04", false},
    {".pdf", 150, "%PDF-1.7\n", false},
    {".xlsx", 90, "PK\x03\x04", false},
    {".pptx", 40, "PK\x03\x04", false},
    {".jpg", 120, "\xFF\xD8\xFF\xE0", false},
    {".png", 50, "\x89PNG\r\n\x1A\n", false},
    {".doc", 40, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", false},
    {".xls", 25, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", false},
    {".zip", 30, "PK\x03\x04", false},
    {".csv", 30, "", true},
    {".mp4", 10, "\0\0\0\x18" "ftyp"sv, false},
    {"", 15, "", false},
};
const std::vector<FileType> TEXT_TYPES = {{".txt", 700, "", true}, {".md", 300, "", true}};
// Office documents are real ones (see write_file); legacy and media files
// stay unreadable bytes behind the right signature.
const std::vector<FileType> OFFICE_TYPES = {
    {".docx", 230, "", false},
    {".pdf", 170, "", false},
    {".xlsx", 120, "", false},
    {".pptx", 60, "", false},
    {".txt", 140, "", true},
    {".md", 60, "", true},
    {".csv", 20, "", true},
    {".doc", 30, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", false},
    {".xls", 15, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", false},
    {".ppt", 10, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", false},
    {".jpg", 70, "\xFF\xD8\xFF\xE0", false},
    {".png", 40, "\x89PNG\r\n\x1A\n", false},
    {".zip", 15, "PK\x03\x04", false},
    {"", 20, "", false},
};
const Words VERSION_SUFFIXES = {"_v2", "_v3", "（修订版）", "_最终版", "_审批版", "（第二稿）"};
// Repeated entries act as weights: two of the five are empty, so 40 % of copies ask for the
// original's name unchanged. FILE_VARIANTS does the same with three empty entries out of 13.
const Words COPY_SUFFIXES = {"", "", "-副本", "（备份）", " - 副本"};
const Words DEEP_FOLDERS = {"旧资料", "备份", "历史版本", "待整理", "个人文件夹", "扫描件", "归档"};

const std::vector<FileType>& types_of(TreeMix mix) {
  switch (mix) {
    case TreeMix::TEXT_ONLY: return TEXT_TYPES;
    case TreeMix::OFFICE: return OFFICE_TYPES;
    case TreeMix::MIXED: break;
  }
  return MIXED_TYPES;
}

// Walks the cumulative weights. With TEXT_TYPES, r = 750 is past .txt's 700, leaves 50, and falls
// within .md's 300. The total is summed here, so a table need not add up to 1000, but it must be
// above zero for below.
const FileType& pick_type(const std::vector<FileType>& types, Random& random) {
  unsigned total = 0;
  for (const auto& t : types) total += t.weight;
  auto r = static_cast<unsigned>(random.below(total));
  for (const auto& t : types) {
    if (r < t.weight) return t;
    r -= t.weight;
  }
  return types.back();
}

const Words TOP_FOLDERS = {"人事行政", "财务", "销售", "市场", "产品研发", "生产", "采购",
                           "法务合同", "客户服务", "信息技术", "质量管理", "项目管理"};
const Words INNER_FOLDERS = {"2021年", "2022年", "2023年", "2024年", "制度文件", "合同", "报表",
                             "会议纪要", "培训资料", "归档", "模板", "对外资料", "第一季度",
                             "第二季度", "第三季度", "第四季度", "华东区", "华南区", "华北区",
                             "西南区", "重点客户", "供应商", "招投标", "内部通知", "周报月报"};
const Words FILE_BASES = {"员工手册", "薪酬管理制度", "销售合同", "采购合同", "客户名单", "年度预算",
                          "会议纪要", "项目周报", "产品说明书", "培训课件", "报销流程", "考勤记录",
                          "质量检查报告", "投标文件", "供应商评估表", "操作规程", "工作总结",
                          "入职登记表", "绩效考核方案", "费用明细", "应急预案", "用户手册",
                          "售后服务规范", "劳动合同", "保密协议", "市场调研报告", "发货单"};
const Words FILE_VARIANTS = {"", "", "", "_v2", "（修订版）", "_2023", "_2024", "_最终版", "-副本",
                             "_草稿", "（张伟）", "_审批版", "_附件1"};

// Returns the name as given if it is new in this folder, else with the serial appended. Callers
// pass a serial that grows on every call, so repeated clashes on one name get different endings.
std::string unique_name(std::string name, std::set<std::string>& taken, std::size_t serial) {
  if (taken.insert(name).second) return name;
  name += "_" + std::to_string(serial);
  taken.insert(name);
  return name;
}

class TreeWriter {
 public:
  // Estimates the folder count from the mean files per folder, then takes the smallest branching
  // whose levels can hold it. The defaults give 1000 / 20 = 50 folders: branching 2 offers 1 + 2 +
  // 4 + 8 + 8 = 23, too few, and 3 offers 80.5, so 3 is used. The inner maximum avoids dividing by
  // zero.
  TreeWriter(const TreeOptions& options)
      : options_(options), random_(options.seed) {
    const std::size_t per_folder = (options.min_files_per_folder + options.max_files_per_folder) / 2;
    const std::size_t folders = std::max<std::size_t>(1, options.files / std::max<std::size_t>(1, per_folder));
    // Branching so that levels 0 to 3 and half of level 4 hold the files.
    for (branching_ = 2;; ++branching_) {
      const double b = static_cast<double>(branching_);
      if (1 + b + b * b + b * b * b + b * b * b * b / 2 >= static_cast<double>(folders)) break;
    }
  }

  // One writer builds one tree: the file count is not reset, so a second call would find nothing
  // remaining.
  TreeSummary write(const std::filesystem::path& root) {
    std::filesystem::create_directories(root);
    summary_.folders = 0;
    fill(root, 0, "");
    // Short of room (small branching rounding): more top-level folders.
    std::set<std::string> taken;
    // The random walk can end before the count is met. These extra folders start at depth 1 and
    // grow subtrees of their own. Their fixed ending keeps them apart from the top-level folders
    // fill has made, whose names are not in this set.
    while (remaining() > 0) {
      const std::string name = unique_name(std::string(random_.pick(TOP_FOLDERS)) + "_补充", taken, ++serial_);
      fill(root / platform::path_from_text(name), 1, name);
    }
    return summary_;
  }

 private:
  // The subtraction is unsigned, so summary_.files must never pass the request. That holds because
  // fill caps its loop with this value and write_file produces exactly one file per call.
  std::size_t remaining() const { return options_.files - summary_.files; }

  // Works depth first: this folder's files, then its subfolders. It returns before creating
  // anything once the count is met, so no empty folder is left behind. dir_name views the caller's
  // string, which outlives the call.
  void fill(const std::filesystem::path& dir, int depth, std::string_view dir_name) {
    if (remaining() == 0) return;
    std::filesystem::create_directories(dir);
    ++summary_.folders;
    // Files and subfolders share this set because their names can clash: 会议纪要 is both a file base
    // and a folder name, and some files have no extension.
    std::set<std::string> taken;
    // The minimum per folder must not exceed the maximum, since between computes an unsigned hi -
    // lo + 1.
    const std::size_t here = std::min<std::size_t>(
        remaining(), random_.between(options_.min_files_per_folder, options_.max_files_per_folder));
    for (std::size_t i = 0; i < here; ++i) write_file(dir, taken, dir_name);
    // Depths 0 to 2 branch, depth 3 does so half the time, and depth 4 and below do not, so
    // ordinary folders end at depth 4.
    const bool deeper = depth < 3 || (depth == 3 && random_.chance(50));
    if (!deeper) {
      // Now and then a long chain of old folders, as personal archives are.
      if (options_.mix == TreeMix::OFFICE && depth < 8 && random_.chance(depth == 3 ? 8 : 60)) {
        const std::string name = unique_name(std::string(random_.pick(DEEP_FOLDERS)), taken, ++serial_);
        fill(dir / platform::path_from_text(name), depth + 1, name);
      }
      return;
    }
    // The range is centred on branching_, so the mean matches the constructor's estimate:
    // branching 3 gives 2 to 4 children.
    const std::size_t children = random_.between(branching_ > 2 ? branching_ - 1 : 1, branching_ + 1);
    const Words& names = depth == 0 ? TOP_FOLDERS : INNER_FOLDERS;
    for (std::size_t c = 0; c < children && remaining() > 0; ++c) {
      const std::string name = unique_name(std::string(random_.pick(names)), taken, ++serial_);
      fill(dir / platform::path_from_text(name), depth + 1, name);
    }
  }

  std::size_t file_size(bool text) {
    if (text && options_.text_bytes > 0) return options_.text_bytes;
    // Mostly small, some larger: 0.5 KB to 32 KB.
    return (std::size_t{512} << random_.below(6)) + random_.below(512);
  }

  // In the office mix a tenth of the calls become copies and 5 % of the rest try a version, which
  // needs the last remembered file to be an office document. The first file can be neither, as
  // nothing is remembered yet.
  void write_file(const std::filesystem::path& dir, std::set<std::string>& taken, std::string_view dir_name) {
    if (options_.mix == TreeMix::OFFICE && !written_.empty()) {
      if (random_.chance(10)) return write_copy(dir, taken);
      if (random_.chance(5) && !written_.back().text.empty()) return write_version(dir, taken);
    }
    const FileType& type = pick_type(types_of(options_.mix), random_);
    std::string base = std::string(random_.pick(FILE_BASES));
    if (random_.chance(20) && !dir_name.empty()) base = std::string(dir_name) + base;
    base += random_.pick(FILE_VARIANTS);
    const std::size_t size = file_size(type.text);
    std::string text;
    if (options_.mix == TreeMix::OFFICE && is_office(type.suffix)) {
      // Documents hold less text than their file size: 0.3 to 6 KB of it.
      const std::size_t bytes = options_.office_text_bytes != 0
                                    ? options_.office_text_bytes
                                    : (std::size_t{300} << random_.below(5)) + random_.below(300);
      // The title goes on the first line, which table_rows relies on when it skips that line.
      text = base + "\n" + chinese_business_text(bytes, random_);
    }
    // Only the name on disk gets a serial. base is passed on without it, so later copies and
    // versions build their names from the plain one.
    write_document(dir, unique_name(base + std::string(type.suffix), taken, ++serial_), type, base, size, text);
  }

  struct Written {
    std::filesystem::path path;
    std::string suffix;
    std::string base;
    std::string text;  // the text of an office document, else empty
  };

  // Consulted only in the office mix; in the mixed one these suffixes get random bytes. A suffix
  // added here also needs a branch in write_document, whose last else produces a PDF.
  static bool is_office(std::string_view suffix) {
    return suffix == ".docx" || suffix == ".xlsx" || suffix == ".pptx" || suffix == ".pdf";
  }

  // Non-empty text marks an office document, and size is then ignored. Other files are generated
  // to about size bytes. Either way finish and remember run once per file.
  void write_document(const std::filesystem::path& dir, const std::string& name, const FileType& type,
                      const std::string& base, std::size_t size, const std::string& text) {
    const std::filesystem::path path = dir / platform::path_from_text(name);
    std::string content;
    if (!text.empty()) {
      if (type.suffix == ".docx") write_docx(path, text);
      else if (type.suffix == ".pptx") write_pptx(path, text);
      else if (type.suffix == ".xlsx") write_xlsx(path, table_rows(text));
      else content = chinese_pdf(text);
      // The docx, pptx and xlsx writers take the path themselves and leave content empty, so the
      // size is read back from disk. A PDF comes back as bytes and goes through the shared write
      // below.
      if (content.empty()) {
        ++summary_.office_files;
        finish(path, std::filesystem::file_size(path), false);
        remember({path, std::string(type.suffix), base, text});
        return;
      }
      ++summary_.office_files;
    } else if (type.suffix == ".md") {
      content = "# " + base + "\n\n" + chinese_business_text(size, random_);
    } else if (type.suffix == ".csv") {
      content = "姓名,部门,手机,金额\n";
      // Rows are added whole, so the file may run past size by part of a row.
      while (content.size() < size) {
        content += person(random_, nullptr) + "," + std::string(random_.pick(SUBJECTS)) + ",1";
        content += static_cast<char>('3' + random_.below(7));
        append_digits(content, 9, random_);
        content += "," + std::to_string(random_.below(100000)) + "\n";
      }
    } else if (type.text) {
      content = chinese_business_text(size, random_);
    } else {
      content = file_bytes(size, type.magic, random_);
    }
    {
      // Binary mode keeps line ends and raw bytes unchanged on Windows. The block closes the
      // stream before finish runs; a later flush would overwrite the modification time set there.
      std::ofstream out(path, std::ios::binary);
      out.write(content.data(), static_cast<std::streamsize>(content.size()));
      if (!out) throw std::runtime_error("cannot write " + path.string());
    }
    finish(path, content.size(), type.text);
    remember({path, std::string(type.suffix), base, text});
  }

  // A spreadsheet of people and amounts, the text's sentences as remarks.
  std::vector<std::vector<std::string>> table_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows = {{"姓名", "部门", "手机", "金额", "备注"}};
    // Skips the title line. Each later line, heading or paragraph, becomes one row's remark.
    // Without any newline, npos + 1 wraps to 0 and the whole text is used.
    std::size_t start = text.find('\n') + 1;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string phone = "1";
      phone += static_cast<char>('3' + random_.below(7));
      append_digits(phone, 9, random_);
      rows.push_back({person(random_, nullptr), std::string(random_.pick(SUBJECTS)), phone,
                      std::to_string(100 + random_.below(100000)), text.substr(start, end - start)});
      start = end + 1;
    }
    return rows;
  }

  // The same bytes as a recent file, elsewhere or under a copy's name.
  void write_copy(const std::filesystem::path& dir, std::set<std::string>& taken) {
    const Written original = written_[random_.below(written_.size())];
    const std::string name =
        unique_name(original.base + std::string(random_.pick(COPY_SUFFIXES)) + original.suffix, taken, ++serial_);
    const std::filesystem::path path = dir / platform::path_from_text(name);
    // copy_file throws if the target exists, so the name must come from unique_name.
    std::filesystem::copy_file(original.path, path);
    ++summary_.copies;
    finish(path, std::filesystem::file_size(path), original.text.empty() && is_text_suffix(original.suffix));
  }

  // The file before, edited: a sentence more, a version word in the name.
  void write_version(const std::filesystem::path& dir, std::set<std::string>& taken) {
    const Written before = written_.back();
    // The result is dereferenced unchecked. That relies on write_file calling this only when the
    // last file has text, which means its suffix came from OFFICE_TYPES.
    const FileType& type = *std::find_if(OFFICE_TYPES.begin(), OFFICE_TYPES.end(),
                                         [&](const FileType& t) { return t.suffix == before.suffix; });
    // A version is remembered like any new file, so version words can pile up: 员工手册_v2 may be
    // followed by 员工手册_v2_最终版.
    const std::string base = before.base + std::string(random_.pick(VERSION_SUFFIXES));
    std::string text = before.text;
    text += chinese_business_text(60, random_);
    ++summary_.versions;
    // Size 0 has no effect here, because the text is not empty.
    write_document(dir, unique_name(base + before.suffix, taken, ++serial_), type, base, 0, text);
  }

  // Must agree with the text flags in the type tables, or copies would be counted differently from
  // their originals.
  static bool is_text_suffix(std::string_view suffix) { return suffix == ".txt" || suffix == ".md" || suffix == ".csv"; }

  // The window of 64 bounds the memory held by document texts and keeps copies close to their
  // originals in writing order.
  void remember(Written written) {
    written_.push_back(std::move(written));
    if (written_.size() > 64) written_.pop_front();
  }

  // Call once per file, after its content is complete, since writing again would reset the time.
  // The offset is 0 to 3284 days, so the latest date is 28 December 2024. from_sys is needed
  // because the file clock may count from another epoch.
  void finish(const std::filesystem::path& path, std::uint64_t bytes, bool text) {
    // Modification times spread over 2016 to 2024, so some files count as old.
    const auto when = std::chrono::sys_days{std::chrono::year{2016} / 1 / 1} +
                      std::chrono::days{random_.below(9 * 365)} + std::chrono::seconds{random_.below(86400)};
    std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(when));
    ++summary_.files;
    summary_.bytes += bytes;
    if (text) {
      ++summary_.text_files;
      summary_.text_bytes += bytes;
    }
  }

  std::deque<Written> written_;
  TreeOptions options_;
  Random random_;
  std::size_t branching_ = 2;
  // Shared by the whole tree and raised for every name requested, whether or not it clashes.
  std::size_t serial_ = 0;
  TreeSummary summary_;
};

}  // namespace

// Builds whole lines until the length in bytes, not characters, is reached: 8 % headings, 1 %
// confidentiality lines, the rest paragraphs of two to seven sentences. Length is checked only
// between lines, so the last paragraph may run well past the target. Zero bytes gives an empty
// string.
std::string chinese_business_text(std::size_t bytes, Random& random) {
  std::string out;
  out.reserve(bytes + 256);
  std::size_t section = 0;
  while (out.size() < bytes) {
    const auto roll = random.below(100);
    if (roll < 8) {
      // Numbering wraps after ten, so the eleventh heading starts with 一 again.
      out += NUMERALS[section++ % NUMERALS.size()];
      out += "、";
      out += random.pick(HEADINGS);
      out += "\n";
    } else if (roll < 9) {
      out += random.pick(CONFIDENTIAL_LINES);
      out += "\n";
    } else {
      const std::size_t sentences = random.between(2, 7);
      if (random.chance(50)) out += "　　";  // ideographic indent, as office text has
      for (std::size_t i = 0; i < sentences; ++i) append_sentence(out, random);
      out += "\n";
    }
  }
  return out;
}

TreeSummary write_tree(const std::filesystem::path& root, const TreeOptions& options) {
  return TreeWriter(options).write(root);
}

}  // namespace varnel::bench
