// The whole board: host configuration, forum table, "dirs" files, the filebase and extra
// text files, from a JSON description (tools/mkfilebase/README.md).
//
// nebbbs.cnf: 1860 bytes; main board file directory at 206, data directory at 232.
// forum.dat: 213-byte records, record k for forum k; name at 0, file directory at 52.
// dirs: one "N title" line per subject.
#include <fcntl.h>
#include <unistd.h>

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

constexpr size_t host_config_size = 1860;
constexpr size_t main_dir_at = 206;
constexpr size_t data_dir_at = 232;
constexpr size_t forum_record_size = 213;
constexpr size_t forum_dir_at = 52;
constexpr const char* default_main_dir = "C:\\BBS\\MAIN";
constexpr const char* default_data_dir = "C:\\BBS\\DATA\\";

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
constexpr const char* generated_words[] = {
    "archive", "utility", "fast", "small", "shareware", "version", "update", "disk",
    "modem",   "terminal", "game", "graphics", "editor", "text", "viewer", "sound",
    "driver",  "memory", "backup", "virus", "scanner", "network", "door", "BBS",
    "program", "tool", "with", "and", "for", "the", "new", "all", "files", "support",
    "registered", "demo", "player", "font", "printer", "compress"};
constexpr const char* generated_extensions[] = {"ZIP", "ARJ", "LZH", "EXE", "TXT", "GIF", "ZOO"};

std::string random_words(uint64_t* st, size_t length, bool line_breaks) {
  std::string s;
  size_t line = 0;
  while (s.size() < length) {
    const char* w = generated_words[splitmix64(st) % std::size(generated_words)];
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

// What a description's "generate" member asks for, with its defaults.
struct generate_settings {
  int64_t areas = 10, first_area = 1, subjects = 10, entries = 1000, description_length = 200,
          days = 730, private_every = 0, offline_every = 0, seed = 1;
  std::string dir = "C:\\BBS\\GEN";
  std::string order = "random";
};

// Reads a "generate" member; false for an unknown member, a value out of range, an order
// other than random or walk, or area numbers beyond 65535.
bool read_generate(const json& g, generate_settings* s, std::string* error) {
  if (!check_fields(g, "generate",
                    {"areas", "first_area", "subjects_per_area", "entries", "description_length",
                     "days", "private_every", "offline_every", "dir", "seed", "order"},
                    error))
    return false;
  if (!get_int(g, "areas", 1, 10000, &s->areas, error) ||
      !get_int(g, "first_area", 1, 0xFFFF, &s->first_area, error) ||
      !get_int(g, "subjects_per_area", 1, 10000, &s->subjects, error) ||
      !get_int(g, "entries", 0, 10000000, &s->entries, error) ||
      !get_int(g, "description_length", 0, 1300, &s->description_length, error) ||
      !get_int(g, "days", 1, 20000, &s->days, error) ||
      !get_int(g, "private_every", 0, INT32_MAX, &s->private_every, error) ||
      !get_int(g, "offline_every", 0, INT32_MAX, &s->offline_every, error) ||
      !get_int(g, "seed", 0, INT64_MAX, &s->seed, error) || !get_bytes(g, "dir", &s->dir, error))
    return false;
  if (!get_bytes(g, "order", &s->order, error)) return false;
  if (s->order != "random" && s->order != "walk")
    return fail(error, "generate: order is random or walk");
  if (s->first_area + s->areas - 1 > 0xFFFF)
    return fail(error, "generate: area numbers above 65535");
  return true;
}

// Adds the generated areas, each with its subjects and a folder below the settings' dir;
// false when one of their numbers is also described.
bool add_generated_areas(const generate_settings& s, std::vector<area_desc>* areas,
                         std::string* error) {
  for (int64_t a = s.first_area; a < s.first_area + s.areas; ++a) {
    for (const area_desc& other : *areas) {
      if (other.number == a)
        return fail(error, "generate: area " + std::to_string(a) + " is also described");
    }
    area_desc ad;
    ad.number = a;
    ad.name = "Generated area " + std::to_string(a);
    ad.dir = dos_join(s.dir, "AREA" + std::to_string(a));
    ad.dirs = true;
    for (int64_t n = 1; n <= s.subjects; ++n)
      ad.subjects.push_back({n, "Subject " + std::to_string(n) + " of area " + std::to_string(a)});
    areas->push_back(std::move(ad));
  }
  return true;
}

// Entry i of the generated ones, drawn from the generator state *st; takes the next
// sequence number.
file_entry_spec generated_entry(const generate_settings& s, int64_t i, int32_t today,
                                uint64_t* st, uint32_t* sequence) {
  const int64_t n_areas = s.areas, first = s.first_area, subjects = s.subjects, days = s.days;
  const int64_t private_every = s.private_every, offline_every = s.offline_every;
  const int64_t desc_len = s.description_length;
  file_entry_spec e;
  // The draws are made one by one, in this order (extension, second letter, first letter),
  // so that a seed gives the same names whatever the compiler.
  const char* extension = generated_extensions[splitmix64(st) % std::size(generated_extensions)];
  const char second = static_cast<char>('A' + static_cast<int>(splitmix64(st) % 26));
  const char first_letter = static_cast<char>('A' + static_cast<int>(splitmix64(st) % 26));
  char name[40];
  std::snprintf(name, sizeof name, "%c%c%06llX.%s", first_letter, second,
                static_cast<unsigned long long>(i), extension);
  e.name = name;
  e.area = static_cast<uint16_t>(first + static_cast<int64_t>(splitmix64(st) % n_areas));
  e.subject = static_cast<uint16_t>(1 + splitmix64(st) % subjects);
  int64_t age = static_cast<int64_t>(splitmix64(st) % days);
  e.upload_jdn = static_cast<uint32_t>(today - age);
  e.last_access = static_cast<uint16_t>(today - static_cast<int64_t>(splitmix64(st) % (age + 1)));
  e.sequence = ++*sequence;
  e.size = static_cast<uint32_t>(512 + splitmix64(st) % 4000000);
  e.access_count = static_cast<int32_t>(splitmix64(st) % 500);
  e.access_level = (private_every > 0 && (i + 1) % private_every == 0) ? 200 : 10;
  if (offline_every > 0 && (i + 1) % offline_every == 0) e.location = "OFFLINE";
  e.summary = random_words(st, 20 + splitmix64(st) % 35, false);
  if (desc_len > 0)
    e.description = random_words(st, desc_len / 2 + splitmix64(st) % (desc_len + 1), true);
  return e;
}

// Walk order: the data file holds the records area by area, subject by subject, by name,
// as a listing walks them; the same entries otherwise, with the same sequence numbers.
void sort_in_walk_order(std::vector<file_entry_spec>* specs) {
  std::stable_sort(specs->begin(), specs->end(),
                   [](const file_entry_spec& a, const file_entry_spec& b) {
                     if (a.area != b.area) return a.area < b.area;
                     if (a.subject != b.subject) return a.subject < b.subject;
                     return a.name < b.name;
                   });
}

// Adds the generated areas and entries; false for a refused "generate" member.
bool generate(const json& g, int32_t today, std::vector<area_desc>* areas,
              std::vector<data_record>* records, uint32_t* sequence, std::string* error) {
  generate_settings s;
  if (!read_generate(g, &s, error) || !add_generated_areas(s, areas, error)) return false;
  uint64_t st = static_cast<uint64_t>(s.seed);
  std::vector<file_entry_spec> specs;
  specs.reserve(static_cast<size_t>(s.entries));
  for (int64_t i = 0; i < s.entries; ++i)
    specs.push_back(generated_entry(s, i, today, &st, sequence));
  if (s.order == "walk") sort_in_walk_order(&specs);
  records->reserve(records->size() + specs.size());
  for (const file_entry_spec& e : specs) {
    data_record r;
    if (!encode_file_entry(e, &r.data, error)) return false;
    records->push_back(std::move(r));
  }
  return true;
}

// The node size and the compression and fill of every index; false for a value out of
// range.
bool read_tree_shape(const json& f, isam_spec* plan, std::string* error) {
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
  return true;
}

// One index's own settings over the common ones: key type, fill, empty leaves and forced
// header words; false for an unknown member or a value out of range.
bool read_index_settings(const json& j, index_spec* ix, std::string* error) {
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
  return !j.contains("header") || get_overrides(j["header"], "index header", &ix->header, error);
}

// The "indexes" object: settings by index name; false for a name that is no index.
bool read_indexes(const json& f, isam_spec* plan, std::string* error) {
  if (!f.contains("indexes")) return true;
  const json& all = f["indexes"];
  if (!all.is_object()) return fail(error, "indexes: expected an object");
  for (auto it = all.begin(); it != all.end(); ++it) {
    auto ix = std::find_if(plan->indexes.begin(), plan->indexes.end(),
                           [&](const index_spec& s) { return s.name == it.key(); });
    if (ix == plan->indexes.end()) return fail(error, "indexes: no index named " + it.key());
    if (!read_index_settings(it.value(), &*ix, error)) return false;
  }
  return true;
}

// Free nodes, node shuffle, the mode and node-size words and the data header's forced
// words; false for a value out of range.
bool read_file_words(const json& f, isam_spec* plan, std::string* error) {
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
  return !f.contains("data_header") ||
         get_overrides(f["data_header"], "data header", &plan->data_header, error);
}

// The "damage" list: fields of chosen nodes to overwrite once the trees are laid out;
// false for an unknown member, an index that does not exist or a missing field.
bool read_node_damage(const json& f, isam_spec* plan, std::string* error) {
  if (!f.contains("damage")) return true;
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
  return true;
}

// Reads a description's "filebase" settings into plan; false (naming the field) for a
// refused one.
bool read_filebase(const json& f, isam_spec* plan, std::string* error) {
  return read_tree_shape(f, plan, error) && read_indexes(f, plan, error) &&
         read_file_words(f, plan, error) && read_node_damage(f, plan, error);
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

bool write_file_with_gaps(const std::string& host_path, const std::vector<uint8_t>& bytes,
                          const std::vector<built_isam::gap>& gaps, std::string* error) {
  if (gaps.empty()) return write_file(host_path, bytes, error);
  std::error_code ec;
  fs::path parent = fs::path(host_path).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  const int fd = ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(error, host_path + ": cannot be created");
  // Each piece of bytes lands at its place in the file; the gaps between stay holes.
  bool ok = true;
  uint64_t file_at = 0;
  size_t from = 0;
  for (size_t g = 0; g <= gaps.size() && ok; ++g) {
    const size_t to = g < gaps.size() ? gaps[g].at : bytes.size();
    for (size_t done = from; done < to && ok;) {
      const ssize_t n = ::pwrite(fd, bytes.data() + done, to - done,
                                 static_cast<off_t>(file_at + (done - from)));
      ok = n > 0;
      if (ok) done += static_cast<size_t>(n);
    }
    file_at += to - from;
    if (g < gaps.size()) file_at += gaps[g].length;
    from = to;
  }
  ok = ::close(fd) == 0 && ok;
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

namespace {

// The folders the host configuration names: the main board file directory and the data
// directory up to its first space (where forum.dat and the filebase go by default).
struct host_dirs {
  std::string main_dir;
  std::string data_place;
};

// Refuses unknown top-level members and creates out_dir; false when it is not a folder.
bool start_board(const json& desc, const std::string& out_dir, std::string* error) {
  if (!check_fields(desc, "description",
                    {"today", "host", "forum_table", "areas", "filebase", "file_defaults", "files",
                     "text_files", "generate"},
                    error))
    return false;
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  if (!fs::is_directory(out_dir, ec)) return fail(error, out_dir + ": not a directory");
  return true;
}

// The day that relative dates count back from: the description's "today", else the local
// date; false for a "today" that is not a date.
bool read_today(const json& desc, int32_t* today, std::string* error) {
  *today = today_jdn();
  if (desc.contains("today")) {
    if (!desc["today"].is_string() || !parse_ymd(desc["today"].get<std::string>(), today))
      return fail(error, "today: expected \"YYYY-MM-DD\"");
  }
  return true;
}

// Reads one described file (defaults already merged in) into its data record, with the
// record-slot fields; *why says what is wrong on failure.
bool read_file_record(const json& merged, int32_t today, int ordinal, data_record* r,
                      uint32_t* sequence, std::string* why) {
  file_entry_spec e;
  bool deleted = false;
  int64_t marker = 0xFAFA, free_before = 0, gap_before = 0, length_word = -1;
  if (!parse_file_entry(merged, today, ordinal, &e, why) || !encode_file_entry(e, &r->data, why) ||
      !get_bool(merged, "deleted", &deleted, why) ||
      !get_bool(merged, "indexed", &r->indexed, why) ||
      !get_int(merged, "marker", 0, 0xFFFF, &marker, why) ||
      !get_int(merged, "free_before", 0, 0xFFFF, &free_before, why) ||
      !get_int(merged, "gap_before", 0, 0xFFFFFFFFll, &gap_before, why) ||
      !get_int(merged, "length_word", 0, 0xFFFF, &length_word, why))
    return false;
  if (deleted) {
    if (merged.contains("marker")) return fail(why, "deleted sets the marker");
    marker = 0xFDFD;
    r->indexed = false;
  }
  if (!read_key_damage(merged, r, why)) return false;
  r->marker = static_cast<uint16_t>(marker);
  r->free_before = static_cast<uint32_t>(free_before);
  r->gap_before = static_cast<uint32_t>(gap_before);
  r->length_word = static_cast<int32_t>(length_word);
  *sequence = e.sequence;
  return true;
}

// Appends the records of the description's "files" (each over "file_defaults") to records
// and raises *max_sequence to their highest sequence number; false (naming the entry) for
// an entry that cannot be read.
bool read_files(const json& desc, int32_t today, std::vector<data_record>* records,
                uint32_t* max_sequence, std::string* error) {
  json defaults = json::object();
  if (desc.contains("file_defaults")) defaults = desc["file_defaults"];
  if (!defaults.is_object()) return fail(error, "file_defaults: expected an object");
  if (!desc.contains("files")) return true;
  if (!desc["files"].is_array()) return fail(error, "files: expected a list");
  int ordinal = 0;
  for (const json& fj : desc["files"]) {
    ++ordinal;
    if (!fj.is_object()) return fail(error, "files: expected objects");
    json merged = defaults;
    merged.update(fj);
    data_record r;
    std::string why;
    uint32_t sequence = 0;
    if (!read_file_record(merged, today, ordinal, &r, &sequence, &why))
      return fail(error, "files[" + std::to_string(ordinal - 1) + "]: " + why);
    *max_sequence = std::max(*max_sequence, sequence);
    records->push_back(std::move(r));
  }
  return true;
}

// Writes the host configuration (unless the description says not to) and creates the data
// folder; *dirs gets the folders it names. False for a folder too long for its field, a
// main_dir that contradicts area 0, or a file that cannot be written.
bool write_host_config(const json& desc, const std::vector<area_desc>& areas,
                       const std::string& out_dir, board_info* out, host_dirs* dirs,
                       std::string* error) {
  json host = desc.value("host", json::object());
  if (!check_fields(host, "host", {"write", "path", "main_dir", "data_dir", "size"}, error))
    return false;
  std::string area0_dir, main_dir, data_dir = default_data_dir, host_file = "nebbbs.cnf";
  for (const area_desc& a : areas) {
    if (a.number == 0) area0_dir = a.dir;
  }
  bool host_write = true;
  int64_t host_size = host_config_size;
  if (!get_bytes(host, "main_dir", &main_dir, error) ||
      !get_bytes(host, "data_dir", &data_dir, error) || !get_bytes(host, "path", &host_file, error) ||
      !get_bool(host, "write", &host_write, error) ||
      !get_int(host, "size", 0, 65536, &host_size, error))
    return false;
  if (host.contains("main_dir") && !area0_dir.empty() && main_dir != area0_dir)
    return fail(error, "host main_dir and the dir of area 0 differ");
  if (!host.contains("main_dir")) main_dir = area0_dir.empty() ? default_main_dir : area0_dir;
  if (main_dir.size() >= data_dir_at - main_dir_at)
    return fail(error, "host main_dir longer than 25 bytes");
  if (data_dir.size() >= host_config_size - data_dir_at)
    return fail(error, "host data_dir too long");
  dirs->main_dir = main_dir;
  dirs->data_place = before_space(data_dir);
  if (host_write) {
    std::vector<uint8_t> cnf(std::max<size_t>(host_config_size, host_size), 0);
    std::memcpy(&cnf[main_dir_at], main_dir.data(), main_dir.size());
    std::memcpy(&cnf[data_dir_at], data_dir.data(), data_dir.size());
    cnf.resize(host_size);
    if (!board_path(out_dir, host_file, &out->host_config_path, error) ||
        !write_file(out->host_config_path, cnf, error))
      return false;
  }
  return dirs->data_place.empty() || make_dir(out_dir, dirs->data_place, error);
}

// Writes the forum table (unless the description says not to): one record per forum up to
// the highest area number; false for a name or folder too long for its field or a file
// that cannot be written.
bool write_forum_table(const json& desc, const std::vector<area_desc>& areas,
                       const std::string& data_place, const std::string& out_dir,
                       board_info* out, std::string* error) {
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
  if (!forum_write) return true;
  std::vector<uint8_t> table(static_cast<size_t>(forum_records) * forum_record_size, 0);
  for (const area_desc& a : areas) {
    if (a.number == 0) continue;
    if (a.name.size() >= forum_dir_at)
      return fail(error, "area " + std::to_string(a.number) + ": name longer than 51 bytes");
    if (a.dir.size() >= forum_record_size - forum_dir_at)
      return fail(error, "area " + std::to_string(a.number) + ": dir longer than 160 bytes");
    if (a.number > forum_records) continue;
    uint8_t* rec = &table[(a.number - 1) * forum_record_size];
    std::memcpy(rec, a.name.data(), a.name.size());
    std::memcpy(rec + forum_dir_at, a.dir.data(), a.dir.size());
  }
  return board_path(out_dir, forum_file, &out->forum_path, error) &&
         write_file(out->forum_path, table, error);
}

// Creates every area's file directory (area 0's is the main directory) and writes its dirs
// file where one is wanted; false for a dirs file without a folder or a failed write.
bool write_area_dirs(const std::vector<area_desc>& areas, const std::string& main_dir,
                     const std::string& out_dir, std::string* error) {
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
  return true;
}

// Builds the filebase from records (unless the description says not to) and writes its
// pair of files, patched or cut as described; out->filebase keeps the images as built.
// False for a refused "filebase" member, a build that fails or a file that cannot be written.
bool write_filebase(const json& desc, std::vector<data_record> records, uint32_t max_sequence,
                    const std::string& data_place, const std::string& out_dir, board_info* out,
                    std::string* error) {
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
  if (!fb_write) return true;
  isam_spec plan;
  plan.indexes = filebase_indexes();
  plan.data_header.sequence = max_sequence;
  if (!read_filebase(fb, &plan, error)) return false;
  plan.records = std::move(records);
  if (!build_isam(plan, &out->filebase, error)) return false;
  plan.records = std::vector<data_record>();
  // Patched or cut images are copies; info keeps the images as built.
  const bool altered = fb.contains("patches") || fb.contains("truncate_data") ||
                       fb.contains("truncate_index");
  std::vector<uint8_t> dat, idx;
  if (altered && !out->filebase.dat_gaps.empty())
    return fail(error, "filebase: patches and truncation do not go with gap_before");
  if (altered) {
    dat = out->filebase.dat;
    idx = out->filebase.idx;
    if (!finish_image(fb, "data", "truncate_data", &dat, error) ||
        !finish_image(fb, "index", "truncate_index", &idx, error))
      return false;
  }
  return board_path(out_dir, dos_join(fb_dir, stem + dext), &out->dat_path, error) &&
         board_path(out_dir, dos_join(fb_dir, stem + iext), &out->idx_path, error) &&
         write_file_with_gaps(out->dat_path, altered ? dat : out->filebase.dat,
                              out->filebase.dat_gaps, error) &&
         write_file(out->idx_path, altered ? idx : out->filebase.idx, error);
}

// The bytes of one described text file: its hex bytes, or its text with each '\n' turned
// into its line end; false for a file without a path or with both text and hex.
bool text_file_bytes(const json& t, std::string* path, std::vector<uint8_t>* bytes,
                     std::string* error) {
  if (!check_fields(t, "text file", {"path", "text", "hex", "line_end"}, error)) return false;
  std::string text, line_end = "\n";
  if (!get_bytes(t, "path", path, error) || !get_bytes(t, "text", &text, error) ||
      !get_bytes(t, "line_end", &line_end, error))
    return false;
  if (path->empty()) return fail(error, "text file: a path is required");
  if (t.contains("hex")) {
    if (t.contains("text") || !t["hex"].is_string() ||
        !parse_hex(t["hex"].get<std::string>(), bytes))
      return fail(error, "text file " + *path + ": hex bytes instead of text");
  } else {
    for (char c : text) {
      if (c == '\n') bytes->insert(bytes->end(), line_end.begin(), line_end.end());
      else bytes->push_back(static_cast<uint8_t>(c));
    }
  }
  return true;
}

// Writes the description's extra text files; false for a refused entry or a failed write.
bool write_text_files(const json& desc, const std::string& out_dir, std::string* error) {
  if (!desc.contains("text_files")) return true;
  if (!desc["text_files"].is_array()) return fail(error, "text_files: expected a list");
  for (const json& t : desc["text_files"]) {
    std::string path;
    std::vector<uint8_t> bytes;
    if (!text_file_bytes(t, &path, &bytes, error) || !write_at(out_dir, path, bytes, error))
      return false;
  }
  return true;
}

}  // namespace

bool build_board(const json& desc, const std::string& out_dir, std::string* error,
                 board_info* info) {
  board_info local;
  board_info& out = info ? *info : local;
  out = board_info{};
  std::vector<area_desc> areas;
  std::vector<data_record> records;
  uint32_t max_sequence = 0;
  host_dirs dirs;
  return start_board(desc, out_dir, error) && read_today(desc, &out.today, error) &&
         read_areas(desc, &areas, error) &&
         read_files(desc, out.today, &records, &max_sequence, error) &&
         (!desc.contains("generate") ||
          generate(desc["generate"], out.today, &areas, &records, &max_sequence, error)) &&
         write_host_config(desc, areas, out_dir, &out, &dirs, error) &&
         write_forum_table(desc, areas, dirs.data_place, out_dir, &out, error) &&
         write_area_dirs(areas, dirs.main_dir, out_dir, error) &&
         write_filebase(desc, std::move(records), max_sequence, dirs.data_place, out_dir, &out,
                        error) &&
         write_text_files(desc, out_dir, error);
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
