// The whole board: host configuration, forum table, "dirs" files, the filebase and extra
// text files, from a JSON description (tools/mkfilebase/README.md).
//
// nebbbs.cnf: 1860 bytes; main board file directory at 206, data directory at 232.
// forum.dat: 213-byte records, record k for forum k; name at 0, file directory at 52.
// dirs: one "N title" line per subject.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "mkfilebase/detail.h"
#include "mkfilebase/mkfilebase.h"

namespace tx::mkfb {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr size_t kHostConfigSize = 1860;
constexpr size_t kMainDirAt = 206;
constexpr size_t kDataDirAt = 232;
constexpr size_t kForumRecord = 213;
constexpr size_t kForumDirAt = 52;
constexpr const char* kDefaultMainDir = "C:\\BBS\\MAIN";
constexpr const char* kDefaultDataDir = "C:\\BBS\\DATA\\";

struct subject_line {
  int64_t number = 0;
  std::string title;
};

struct area_desc {
  int64_t number = 0;
  std::string name;
  std::string dir;
  std::vector<subject_line> subjects;
  bool dirs = false;
  bool has_dirs_text = false;
  std::string dirs_text;
  std::string line_end = "\r\n";
};

// The part of a directory text before its first space, as the host's readers use it.
std::string before_space(const std::string& s) { return s.substr(0, s.find(' ')); }

// A DOS directory and a file name in it.
std::string dos_join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '\\' || dir.back() == '/' || dir.back() == ':' ? dir + name
                                                                      : dir + "\\" + name;
}

bool write_at(const std::string& out_dir, const std::string& dos, const std::vector<uint8_t>& b,
              std::string* error) {
  std::string host;
  return board_path(out_dir, dos, &host, error) && write_file(host, b, error);
}

bool make_dir(const std::string& out_dir, const std::string& dos, std::string* error) {
  std::string host;
  if (!board_path(out_dir, dos, &host, error)) return false;
  std::error_code ec;
  fs::create_directories(host, ec);
  if (ec) return fail(error, host + ": " + ec.message());
  return true;
}

bool get_overrides(const json& j, const char* what, header_overrides* o, std::string* error) {
  if (!check_fields(j, what,
                    {"version", "node_size", "record_length", "mode", "file_type", "update_flag",
                     "key_type", "duplicates", "active", "free_head", "logical_end",
                     "physical_end", "sequence", "root", "high_key_slot", "key_length", "members",
                     "member_number"},
                    error))
    return false;
  const int64_t u32 = 0xFFFFFFFFll;
  return get_int(j, "version", 0, 0xFFFF, &o->version, error) &&
         get_int(j, "node_size", 0, 0xFFFF, &o->node_size, error) &&
         get_int(j, "record_length", 0, 0xFFFF, &o->record_length, error) &&
         get_int(j, "mode", 0, 0xFFFF, &o->mode, error) &&
         get_int(j, "file_type", 0, 0xFFFF, &o->file_type, error) &&
         get_int(j, "update_flag", 0, 0xFF, &o->update_flag, error) &&
         get_int(j, "key_type", 0, 0xFF, &o->key_type, error) &&
         get_int(j, "duplicates", 0, 0xFF, &o->duplicates, error) &&
         get_int(j, "active", 0, u32, &o->active, error) &&
         get_int(j, "free_head", 0, u32, &o->free_head, error) &&
         get_int(j, "logical_end", 0, u32, &o->logical_end, error) &&
         get_int(j, "physical_end", 0, u32, &o->physical_end, error) &&
         get_int(j, "sequence", 0, u32, &o->sequence, error) &&
         get_int(j, "root", 0, u32, &o->root, error) &&
         get_int(j, "high_key_slot", 0, 0xFFFF, &o->high_key_slot, error) &&
         get_int(j, "key_length", 0, 0xFFFF, &o->key_length, error) &&
         get_int(j, "members", 0, 0xFFFF, &o->members, error) &&
         get_int(j, "member_number", 0, 0xFFFF, &o->member_number, error);
}

bool read_areas(const json& desc, std::vector<area_desc>* areas, std::string* error) {
  if (!desc.contains("areas")) return true;
  if (!desc["areas"].is_array()) return fail(error, "areas: expected a list");
  for (const json& a : desc["areas"]) {
    if (!check_fields(a, "area",
                      {"number", "name", "dir", "subjects", "dirs", "dirs_text", "dirs_line_end"},
                      error))
      return false;
    area_desc ad;
    ad.number = -1;
    if (!get_int(a, "number", 0, 0xFFFF, &ad.number, error)) return false;
    if (ad.number < 0) return fail(error, "area: a number is required");
    for (const area_desc& other : *areas) {
      if (other.number == ad.number)
        return fail(error, "area " + std::to_string(ad.number) + " described twice");
    }
    if (!get_bytes(a, "name", &ad.name, error) || !get_bytes(a, "dir", &ad.dir, error) ||
        !get_bytes(a, "dirs_line_end", &ad.line_end, error))
      return false;
    if (a.contains("subjects")) {
      if (!a["subjects"].is_array()) return fail(error, "subjects: expected a list");
      for (const json& s : a["subjects"]) {
        if (!check_fields(s, "subject", {"number", "title"}, error)) return false;
        subject_line sl;
        sl.number = -1;
        if (!get_int(s, "number", 0, 0xFFFF, &sl.number, error) ||
            !get_bytes(s, "title", &sl.title, error))
          return false;
        if (sl.number < 0) return fail(error, "subject: a number is required");
        ad.subjects.push_back(std::move(sl));
      }
    }
    ad.has_dirs_text = a.contains("dirs_text");
    if (!get_bytes(a, "dirs_text", &ad.dirs_text, error)) return false;
    ad.dirs = !ad.subjects.empty() || ad.has_dirs_text;
    if (!get_bool(a, "dirs", &ad.dirs, error)) return false;
    areas->push_back(std::move(ad));
  }
  return true;
}

// Words of generated summaries and descriptions.
constexpr const char* kWords[] = {
    "archive", "utility", "fast", "small", "shareware", "version", "update", "disk",
    "modem",   "terminal", "game", "graphics", "editor", "text", "viewer", "sound",
    "driver",  "memory", "backup", "virus", "scanner", "network", "door", "BBS",
    "program", "tool", "with", "and", "for", "the", "new", "all", "files", "support",
    "registered", "demo", "player", "font", "printer", "compress"};
constexpr const char* kExtensions[] = {"ZIP", "ARJ", "LZH", "EXE", "TXT", "GIF", "ZOO"};

std::string random_words(uint64_t* st, size_t length, bool line_breaks) {
  std::string s;
  size_t line = 0;
  while (s.size() < length) {
    const char* w = kWords[splitmix64(st) % std::size(kWords)];
    if (!s.empty()) {
      if (line_breaks && line > 60) {
        s += "\r\n";
        line = 0;
      } else {
        s += ' ';
        ++line;
      }
    }
    s += w;
    line += std::strlen(w);
  }
  s.resize(length);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

// Adds the generated areas and entries.
bool generate(const json& g, int32_t today, std::vector<area_desc>* areas,
              std::vector<data_record>* records, uint32_t* sequence, std::string* error) {
  if (!check_fields(g, "generate",
                    {"areas", "first_area", "subjects_per_area", "entries", "description_length",
                     "days", "private_every", "offline_every", "dir", "seed", "order"},
                    error))
    return false;
  int64_t n_areas = 10, first = 1, subjects = 10, entries = 1000, desc_len = 200, days = 730,
          private_every = 0, offline_every = 0, seed = 1;
  std::string dir = "C:\\BBS\\GEN";
  if (!get_int(g, "areas", 1, 10000, &n_areas, error) ||
      !get_int(g, "first_area", 1, 0xFFFF, &first, error) ||
      !get_int(g, "subjects_per_area", 1, 10000, &subjects, error) ||
      !get_int(g, "entries", 0, 10000000, &entries, error) ||
      !get_int(g, "description_length", 0, 1300, &desc_len, error) ||
      !get_int(g, "days", 1, 20000, &days, error) ||
      !get_int(g, "private_every", 0, INT32_MAX, &private_every, error) ||
      !get_int(g, "offline_every", 0, INT32_MAX, &offline_every, error) ||
      !get_int(g, "seed", 0, INT64_MAX, &seed, error) || !get_bytes(g, "dir", &dir, error))
    return false;
  std::string order = "random";
  if (!get_bytes(g, "order", &order, error)) return false;
  if (order != "random" && order != "walk") return fail(error, "generate: order is random or walk");
  if (first + n_areas - 1 > 0xFFFF) return fail(error, "generate: area numbers above 65535");
  for (int64_t a = first; a < first + n_areas; ++a) {
    for (const area_desc& other : *areas) {
      if (other.number == a)
        return fail(error, "generate: area " + std::to_string(a) + " is also described");
    }
    area_desc ad;
    ad.number = a;
    ad.name = "Generated area " + std::to_string(a);
    ad.dir = dos_join(dir, "AREA" + std::to_string(a));
    ad.dirs = true;
    for (int64_t s = 1; s <= subjects; ++s)
      ad.subjects.push_back({s, "Subject " + std::to_string(s) + " of area " + std::to_string(a)});
    areas->push_back(std::move(ad));
  }
  uint64_t st = static_cast<uint64_t>(seed);
  std::vector<file_entry_spec> specs;
  specs.reserve(static_cast<size_t>(entries));
  for (int64_t i = 0; i < entries; ++i) {
    file_entry_spec e;
    // The draws are made one by one, in this order (extension, second letter, first
    // letter), so that a seed gives the same names whatever the compiler.
    const char* extension = kExtensions[splitmix64(&st) % std::size(kExtensions)];
    const char second = static_cast<char>('A' + static_cast<int>(splitmix64(&st) % 26));
    const char first_letter = static_cast<char>('A' + static_cast<int>(splitmix64(&st) % 26));
    char name[40];
    std::snprintf(name, sizeof name, "%c%c%06llX.%s", first_letter, second,
                  static_cast<unsigned long long>(i), extension);
    e.name = name;
    e.area = static_cast<uint16_t>(first + static_cast<int64_t>(splitmix64(&st) % n_areas));
    e.subject = static_cast<uint16_t>(1 + splitmix64(&st) % subjects);
    int64_t age = static_cast<int64_t>(splitmix64(&st) % days);
    e.upload_jdn = static_cast<uint32_t>(today - age);
    e.last_access = static_cast<uint16_t>(today - static_cast<int64_t>(splitmix64(&st) % (age + 1)));
    e.sequence = ++*sequence;
    e.size = static_cast<uint32_t>(512 + splitmix64(&st) % 4000000);
    e.access_count = static_cast<int32_t>(splitmix64(&st) % 500);
    e.access_level = (private_every > 0 && (i + 1) % private_every == 0) ? 200 : 10;
    if (offline_every > 0 && (i + 1) % offline_every == 0) e.location = "OFFLINE";
    e.summary = random_words(&st, 20 + splitmix64(&st) % 35, false);
    if (desc_len > 0)
      e.description = random_words(&st, desc_len / 2 + splitmix64(&st) % (desc_len + 1), true);
    specs.push_back(std::move(e));
  }
  // Walk order: the data file holds the records area by area, subject by subject, by name,
  // as a listing walks them; the same entries otherwise, with the same sequence numbers.
  if (order == "walk") {
    std::stable_sort(specs.begin(), specs.end(), [](const file_entry_spec& a, const file_entry_spec& b) {
      if (a.area != b.area) return a.area < b.area;
      if (a.subject != b.subject) return a.subject < b.subject;
      return a.name < b.name;
    });
  }
  records->reserve(records->size() + specs.size());
  for (const file_entry_spec& e : specs) {
    data_record r;
    if (!encode_file_entry(e, &r.data, error)) return false;
    records->push_back(std::move(r));
  }
  return true;
}

bool read_filebase(const json& f, isam_spec* plan, std::string* error) {
  int64_t v = 1024;
  if (!get_int(f, "node_size", 128, 1024, &v, error)) return false;
  plan->node_size = static_cast<uint16_t>(v);
  int64_t compression = 0, leaf_keys = 0, branch_keys = 0;
  if (!get_int(f, "compression", 0, 12, &compression, error) ||
      !get_int(f, "leaf_keys", 0, 100000, &leaf_keys, error) ||
      !get_int(f, "branch_keys", 0, 100000, &branch_keys, error))
    return false;
  if (compression & ~0x0C) return fail(error, "compression: 0, 4, 8 or 12");
  if (branch_keys == 1) return fail(error, "branch_keys: at least 2");
  for (index_spec& ix : plan->indexes) {
    ix.key_type = static_cast<uint8_t>(compression);
    ix.leaf_keys = static_cast<int>(leaf_keys);
    ix.branch_keys = static_cast<int>(branch_keys);
  }
  if (f.contains("indexes")) {
    const json& all = f["indexes"];
    if (!all.is_object()) return fail(error, "indexes: expected an object");
    for (auto it = all.begin(); it != all.end(); ++it) {
      auto ix = std::find_if(plan->indexes.begin(), plan->indexes.end(),
                             [&](const index_spec& s) { return s.name == it.key(); });
      if (ix == plan->indexes.end()) return fail(error, "indexes: no index named " + it.key());
      const json& j = it.value();
      if (!check_fields(j, "index", {"key_type", "leaf_keys", "branch_keys", "empty_leaves_after", "header"},
                        error))
        return false;
      int64_t kt = ix->key_type, lk = ix->leaf_keys, bk = ix->branch_keys;
      if (!get_int(j, "key_type", 0, 0xFF, &kt, error) ||
          !get_int(j, "leaf_keys", 0, 100000, &lk, error) ||
          !get_int(j, "branch_keys", 0, 100000, &bk, error))
        return false;
      if (bk == 1) return fail(error, "branch_keys: at least 2");
      ix->key_type = static_cast<uint8_t>(kt);
      ix->leaf_keys = static_cast<int>(lk);
      ix->branch_keys = static_cast<int>(bk);
      if (j.contains("empty_leaves_after")) {
        if (!j["empty_leaves_after"].is_array()) return fail(error, "empty_leaves_after: expected a list");
        for (const json& e : j["empty_leaves_after"]) {
          if (!e.is_number_integer()) return fail(error, "empty_leaves_after: expected numbers");
          ix->empty_leaves_after.push_back(e.get<int>());
        }
      }
      if (j.contains("header") && !get_overrides(j["header"], "index header", &ix->header, error))
        return false;
    }
  }
  int64_t free_nodes = 0, seed = 0, dmode = plan->data_mode, imode = plan->index_mode, dns = 0;
  if (!get_int(f, "free_nodes", 0, 10000, &free_nodes, error) ||
      !get_int(f, "node_shuffle_seed", 0, 0xFFFFFFFFll, &seed, error) ||
      !get_int(f, "data_mode", 0, 0xFFFF, &dmode, error) ||
      !get_int(f, "index_mode", 0, 0xFFFF, &imode, error) ||
      !get_int(f, "data_node_size", 0, 0xFFFF, &dns, error))
    return false;
  plan->free_nodes = static_cast<int>(free_nodes);
  plan->node_shuffle_seed = static_cast<uint32_t>(seed);
  plan->data_mode = static_cast<uint16_t>(dmode);
  plan->index_mode = static_cast<uint16_t>(imode);
  plan->data_node_size = static_cast<uint16_t>(dns);
  if (f.contains("data_header") &&
      !get_overrides(f["data_header"], "data header", &plan->data_header, error))
    return false;
  if (f.contains("damage")) {
    if (!f["damage"].is_array()) return fail(error, "damage: expected a list");
    for (const json& d : f["damage"]) {
      if (!check_fields(d, "damage", {"index", "level", "ordinal", "field", "value"}, error))
        return false;
      node_damage nd;
      if (!d.contains("index") || !d["index"].is_string())
        return fail(error, "damage: index names an index");
      auto ix = std::find_if(plan->indexes.begin(), plan->indexes.end(),
                             [&](const index_spec& s) { return s.name == d["index"].get<std::string>(); });
      if (ix == plan->indexes.end()) return fail(error, "damage: no index named " + d["index"].get<std::string>());
      nd.index = static_cast<int>(ix - plan->indexes.begin());
      int64_t level = 0, ordinal = 0, value = 0;
      if (!get_int(d, "level", 0, 100, &level, error) ||
          !get_int(d, "ordinal", 0, INT32_MAX, &ordinal, error) ||
          !get_int(d, "value", 0, 0xFFFFFFFFll, &value, error))
        return false;
      if (!d.contains("field") || !d["field"].is_string()) return fail(error, "damage: field is required");
      nd.level = static_cast<int>(level);
      nd.ordinal = static_cast<int>(ordinal);
      nd.field = d["field"].get<std::string>();
      nd.value = value;
      plan->damage.push_back(std::move(nd));
    }
  }
  return true;
}

// The 0-based number of the filebase index with this name, or -1.
int filebase_index_number(const std::string& name) {
  const std::vector<index_spec> indexes = filebase_indexes();
  for (size_t i = 0; i < indexes.size(); ++i)
    if (indexes[i].name == name) return static_cast<int>(i);
  return -1;
}

// A file entry's damage to its keys: "missing_from" (index names that get no key for the
// record) and "key_points_to" (index name -> 0-based entry of files whose record that
// index's key points at instead).
bool read_key_damage(const json& j, data_record* r, std::string* error) {
  if (j.contains("missing_from")) {
    if (!j["missing_from"].is_array()) return fail(error, "missing_from: expected index names");
    for (const json& n : j["missing_from"]) {
      int x = n.is_string() ? filebase_index_number(n.get<std::string>()) : -1;
      if (x < 0) return fail(error, "missing_from: expected index names");
      r->missing_from |= 1u << x;
    }
  }
  if (j.contains("key_points_to")) {
    if (!j["key_points_to"].is_object())
      return fail(error, "key_points_to: expected { \"index name\": entry number }");
    for (const auto& [name, to] : j["key_points_to"].items()) {
      int x = filebase_index_number(name);
      if (x < 0 || !to.is_number_integer() || to.get<int64_t>() < 0)
        return fail(error, "key_points_to: expected { \"index name\": entry number }");
      r->key_points_to.push_back({x, to.get<size_t>()});
    }
  }
  return true;
}

// Patches and truncation of a finished image.
bool finish_image(const json& f, const char* which, const char* truncate_key,
                  std::vector<uint8_t>* image, std::string* error) {
  if (f.contains("patches")) {
    if (!f["patches"].is_array()) return fail(error, "patches: expected a list");
    for (const json& p : f["patches"]) {
      if (!check_fields(p, "patch", {"file", "offset", "hex"}, error)) return false;
      if (!p.contains("file") || !p["file"].is_string() ||
          (p["file"] != "data" && p["file"] != "index"))
        return fail(error, "patch: file is \"data\" or \"index\"");
      if (p["file"] != which) continue;
      int64_t off = -1;
      std::vector<uint8_t> bytes;
      if (!get_int(p, "offset", 0, 0xFFFFFFFFll, &off, error)) return false;
      if (off < 0 || !p.contains("hex") || !p["hex"].is_string() ||
          !parse_hex(p["hex"].get<std::string>(), &bytes))
        return fail(error, "patch: needs an offset and hex bytes");
      if (static_cast<size_t>(off) + bytes.size() > image->size())
        image->resize(static_cast<size_t>(off) + bytes.size(), 0);
      std::memcpy(image->data() + off, bytes.data(), bytes.size());
    }
  }
  int64_t cut = -1;
  if (!get_int(f, truncate_key, 0, 0xFFFFFFFFll, &cut, error)) return false;
  if (cut >= 0 && static_cast<size_t>(cut) < image->size()) image->resize(static_cast<size_t>(cut));
  return true;
}

}  // namespace

bool write_file(const std::string& host_path, const std::vector<uint8_t>& bytes,
                std::string* error) {
  std::error_code ec;
  fs::path parent = fs::path(host_path).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  std::FILE* f = std::fopen(host_path.c_str(), "wb");
  if (f == nullptr) return fail(error, host_path + ": cannot be created");
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  return ok || fail(error, host_path + ": write failed");
}

bool board_path(const std::string& out_dir, const std::string& dos_path, std::string* host,
                std::string* error) {
  std::string rest = dos_path;
  if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0])))
    rest = rest.substr(2);
  fs::path p = out_dir;
  std::string comp;
  auto add = [&](const std::string& c) {
    if (c.empty() || c == ".") return true;
    if (c == "..") return fail(error, dos_path + ": \"..\" is not allowed");
    fs::path exact = p / c;
    std::error_code ec;
    if (!fs::exists(exact, ec) && fs::is_directory(p, ec)) {
      for (const auto& ent : fs::directory_iterator(p, ec)) {
        std::string n = ent.path().filename().string();
        if (n.size() == c.size() &&
            std::equal(n.begin(), n.end(), c.begin(), [](char a, char b) {
              return std::tolower(static_cast<unsigned char>(a)) ==
                     std::tolower(static_cast<unsigned char>(b));
            })) {
          p = ent.path();
          return true;
        }
      }
    }
    p = exact;
    return true;
  };
  for (char ch : rest) {
    if (ch == '\\' || ch == '/') {
      if (!add(comp)) return false;
      comp.clear();
    } else {
      comp += ch;
    }
  }
  if (!add(comp)) return false;
  *host = p.string();
  return true;
}

bool build_board(const json& desc, const std::string& out_dir, std::string* error,
                 board_info* info) {
  board_info local;
  board_info& out = info ? *info : local;
  out = board_info{};
  if (!check_fields(desc, "description",
                    {"today", "host", "forum_table", "areas", "filebase", "file_defaults", "files",
                     "text_files", "generate"},
                    error))
    return false;
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  if (!fs::is_directory(out_dir, ec)) return fail(error, out_dir + ": not a directory");

  out.today = today_jdn();
  if (desc.contains("today")) {
    if (!desc["today"].is_string() || !parse_ymd(desc["today"].get<std::string>(), &out.today))
      return fail(error, "today: expected \"YYYY-MM-DD\"");
  }

  std::vector<area_desc> areas;
  if (!read_areas(desc, &areas, error)) return false;

  // Described file entries.
  json defaults = json::object();
  if (desc.contains("file_defaults")) defaults = desc["file_defaults"];
  if (!defaults.is_object()) return fail(error, "file_defaults: expected an object");
  std::vector<data_record> records;
  uint32_t max_sequence = 0;
  if (desc.contains("files")) {
    if (!desc["files"].is_array()) return fail(error, "files: expected a list");
    int ordinal = 0;
    for (const json& fj : desc["files"]) {
      ++ordinal;
      if (!fj.is_object()) return fail(error, "files: expected objects");
      json merged = defaults;
      merged.update(fj);
      file_entry_spec e;
      data_record r;
      std::string why;
      bool deleted = false;
      int64_t marker = 0xFAFA, free_before = 0, length_word = -1;
      if (!parse_file_entry(merged, out.today, ordinal, &e, &why) ||
          !encode_file_entry(e, &r.data, &why) || !get_bool(merged, "deleted", &deleted, &why) ||
          !get_bool(merged, "indexed", &r.indexed, &why) ||
          !get_int(merged, "marker", 0, 0xFFFF, &marker, &why) ||
          !get_int(merged, "free_before", 0, 0xFFFF, &free_before, &why) ||
          !get_int(merged, "length_word", 0, 0xFFFF, &length_word, &why))
        return fail(error, "files[" + std::to_string(ordinal - 1) + "]: " + why);
      if (deleted) {
        if (merged.contains("marker"))
          return fail(error, "files[" + std::to_string(ordinal - 1) + "]: deleted sets the marker");
        marker = 0xFDFD;
        r.indexed = false;
      }
      if (!read_key_damage(merged, &r, &why))
        return fail(error, "files[" + std::to_string(ordinal - 1) + "]: " + why);
      r.marker = static_cast<uint16_t>(marker);
      r.free_before = static_cast<uint32_t>(free_before);
      r.length_word = static_cast<int32_t>(length_word);
      max_sequence = std::max(max_sequence, e.sequence);
      records.push_back(std::move(r));
    }
  }
  if (desc.contains("generate") &&
      !generate(desc["generate"], out.today, &areas, &records, &max_sequence, error))
    return false;

  // Host configuration.
  json host = desc.value("host", json::object());
  if (!check_fields(host, "host", {"write", "path", "main_dir", "data_dir", "size"}, error))
    return false;
  std::string area0_dir, main_dir, data_dir = kDefaultDataDir, host_file = "nebbbs.cnf";
  for (const area_desc& a : areas) {
    if (a.number == 0) area0_dir = a.dir;
  }
  bool host_write = true;
  int64_t host_size = kHostConfigSize;
  if (!get_bytes(host, "main_dir", &main_dir, error) ||
      !get_bytes(host, "data_dir", &data_dir, error) || !get_bytes(host, "path", &host_file, error) ||
      !get_bool(host, "write", &host_write, error) ||
      !get_int(host, "size", 0, 65536, &host_size, error))
    return false;
  if (host.contains("main_dir") && !area0_dir.empty() && main_dir != area0_dir)
    return fail(error, "host main_dir and the dir of area 0 differ");
  if (!host.contains("main_dir")) main_dir = area0_dir.empty() ? kDefaultMainDir : area0_dir;
  if (main_dir.size() >= kDataDirAt - kMainDirAt)
    return fail(error, "host main_dir longer than 25 bytes");
  if (data_dir.size() >= kHostConfigSize - kDataDirAt)
    return fail(error, "host data_dir too long");
  const std::string data_place = before_space(data_dir);
  if (host_write) {
    std::vector<uint8_t> cnf(std::max<size_t>(kHostConfigSize, host_size), 0);
    std::memcpy(&cnf[kMainDirAt], main_dir.data(), main_dir.size());
    std::memcpy(&cnf[kDataDirAt], data_dir.data(), data_dir.size());
    cnf.resize(host_size);
    if (!board_path(out_dir, host_file, &out.host_config_path, error) ||
        !write_file(out.host_config_path, cnf, error))
      return false;
  }
  if (!data_place.empty() && !make_dir(out_dir, data_place, error)) return false;

  // Forum table.
  json forums = desc.value("forum_table", json::object());
  if (!check_fields(forums, "forum_table", {"write", "path", "records"}, error)) return false;
  bool forum_write = true;
  std::string forum_file = dos_join(data_place, "forum.dat");
  int64_t forum_records = 0;
  for (const area_desc& a : areas) forum_records = std::max(forum_records, a.number);
  if (!get_bool(forums, "write", &forum_write, error) ||
      !get_bytes(forums, "path", &forum_file, error) ||
      !get_int(forums, "records", 0, 0xFFFF, &forum_records, error))
    return false;
  if (forum_write) {
    std::vector<uint8_t> table(static_cast<size_t>(forum_records) * kForumRecord, 0);
    for (const area_desc& a : areas) {
      if (a.number == 0) continue;
      if (a.name.size() >= kForumDirAt)
        return fail(error, "area " + std::to_string(a.number) + ": name longer than 51 bytes");
      if (a.dir.size() >= kForumRecord - kForumDirAt)
        return fail(error, "area " + std::to_string(a.number) + ": dir longer than 160 bytes");
      if (a.number > forum_records) continue;
      uint8_t* rec = &table[(a.number - 1) * kForumRecord];
      std::memcpy(rec, a.name.data(), a.name.size());
      std::memcpy(rec + kForumDirAt, a.dir.data(), a.dir.size());
    }
    if (!board_path(out_dir, forum_file, &out.forum_path, error) ||
        !write_file(out.forum_path, table, error))
      return false;
  }

  // Area directories and their dirs files.
  for (const area_desc& a : areas) {
    const std::string dir = before_space(a.number == 0 ? main_dir : a.dir);
    if (!dir.empty() && !make_dir(out_dir, dir, error)) return false;
    if (!a.dirs) continue;
    if (dir.empty())
      return fail(error, "area " + std::to_string(a.number) + ": a dirs file needs a dir");
    std::string text = a.dirs_text;
    if (!a.has_dirs_text) {
      for (const subject_line& s : a.subjects)
        text += std::to_string(s.number) + " " + s.title + a.line_end;
    }
    if (!write_at(out_dir, dos_join(dir, "dirs"), std::vector<uint8_t>(text.begin(), text.end()),
                  error))
      return false;
  }

  // The filebase.
  json fb = desc.value("filebase", json::object());
  if (!check_fields(fb, "filebase",
                    {"write", "dir", "stem", "data_ext", "index_ext", "node_size", "compression",
                     "leaf_keys", "branch_keys", "indexes", "free_nodes", "node_shuffle_seed",
                     "data_mode", "index_mode", "data_node_size", "data_header", "damage",
                     "patches", "truncate_data", "truncate_index"},
                    error))
    return false;
  bool fb_write = true;
  std::string fb_dir = data_place, stem = "FILES", dext = ".DAT", iext = ".IDX";
  if (!get_bool(fb, "write", &fb_write, error) || !get_bytes(fb, "dir", &fb_dir, error) ||
      !get_bytes(fb, "stem", &stem, error) || !get_bytes(fb, "data_ext", &dext, error) ||
      !get_bytes(fb, "index_ext", &iext, error))
    return false;
  if (fb_write) {
    isam_spec plan;
    plan.indexes = filebase_indexes();
    plan.data_header.sequence = max_sequence;
    if (!read_filebase(fb, &plan, error)) return false;
    plan.records = std::move(records);
    if (!build_isam(plan, &out.filebase, error)) return false;
    plan.records = std::vector<data_record>();
    // Patched or cut images are copies; info keeps the images as built.
    const bool altered = fb.contains("patches") || fb.contains("truncate_data") ||
                         fb.contains("truncate_index");
    std::vector<uint8_t> dat, idx;
    if (altered) {
      dat = out.filebase.dat;
      idx = out.filebase.idx;
      if (!finish_image(fb, "data", "truncate_data", &dat, error) ||
          !finish_image(fb, "index", "truncate_index", &idx, error))
        return false;
    }
    if (!board_path(out_dir, dos_join(fb_dir, stem + dext), &out.dat_path, error) ||
        !board_path(out_dir, dos_join(fb_dir, stem + iext), &out.idx_path, error) ||
        !write_file(out.dat_path, altered ? dat : out.filebase.dat, error) ||
        !write_file(out.idx_path, altered ? idx : out.filebase.idx, error))
      return false;
  }

  // Extra text files.
  if (desc.contains("text_files")) {
    if (!desc["text_files"].is_array()) return fail(error, "text_files: expected a list");
    for (const json& t : desc["text_files"]) {
      if (!check_fields(t, "text file", {"path", "text", "hex", "line_end"}, error)) return false;
      std::string path, text, line_end = "\n";
      if (!get_bytes(t, "path", &path, error) || !get_bytes(t, "text", &text, error) ||
          !get_bytes(t, "line_end", &line_end, error))
        return false;
      if (path.empty()) return fail(error, "text file: a path is required");
      std::vector<uint8_t> bytes;
      if (t.contains("hex")) {
        if (t.contains("text") || !t["hex"].is_string() ||
            !parse_hex(t["hex"].get<std::string>(), &bytes))
          return fail(error, "text file " + path + ": hex bytes instead of text");
      } else {
        for (char c : text) {
          if (c == '\n') bytes.insert(bytes.end(), line_end.begin(), line_end.end());
          else bytes.push_back(static_cast<uint8_t>(c));
        }
      }
      if (!write_at(out_dir, path, bytes, error)) return false;
    }
  }
  return true;
}

bool build_board_file(const std::string& desc_path, const std::string& out_dir,
                      std::string* error) {
  std::ifstream in(desc_path, std::ios::binary);
  if (!in) return fail(error, desc_path + ": cannot be read");
  json desc = json::parse(in, nullptr, false);
  if (desc.is_discarded()) return fail(error, desc_path + ": not valid JSON");
  return build_board(desc, out_dir, error);
}

}  // namespace tx::mkfb
