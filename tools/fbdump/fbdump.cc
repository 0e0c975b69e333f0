/*
 * Runs the fbdump command line. It parses the options by the GNU rules and hands --check to
 * run_check and --json to run_json. Otherwise it opens STEM with its own ISAM kit and prints the
 * header of the data file and of each index, then one line per key of the chosen index in key
 * order. Usage errors and unknown indexes give 2. Setup, open, read, walk, close or internal
 * errors give 1.
 */
#include "fbdump/fbdump.h"

#include <getopt.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "filebase/file_entry.h"
#include "filebase/filebase_def.h"
#include "filebase/isam.h"
#include "fbdump/filebase_view.h"
#include "support/option_problem.h"

namespace tx {

namespace {

// Little-endian: the first byte is the low one, so the bytes 0x34 0x12 give 0x1234. u32 joins two
// such halves in the same order.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) {
  return u16(p) | (static_cast<uint32_t>(u16(p + 2)) << 16);
}

// Prints the fields found at fixed byte offsets of a data or index file header. The field at
// offset 10 is shown as a signed number.
void print_header(std::FILE* out, const char* what, const uint8_t* h) {
  std::fprintf(out,
               "%s: version 0x%04X node_size %u record_length %u mode 0x%04X type %d"
               " update_flag %u key_type %u duplicates %u logical_end %lu root %lu"
               " high_key_slot %u key_length %u members %u member %u\n",
               what, u16(h), u16(h + 2), u16(h + 4), u16(h + 8),
               static_cast<int16_t>(u16(h + 10)), h[16], h[17], h[18],
               static_cast<unsigned long>(u32(h + 28)), static_cast<unsigned long>(u32(h + 40)),
               u16(h + 54), u16(h + 58), u16(h + 60), u16(h + 62));
}

// Collects the ISAM kit's internal errors through its fatal sink. Any count above zero turns the
// plain walk's exit code into 1.
struct fatal_report {
  std::FILE* err;
  int count;
};

void report_fatal(void* context, int code) {
  auto* r = static_cast<fatal_report*>(context);
  std::fprintf(r->err, "fbdump: ISAM internal error %d\n", code);
  ++r->count;
}

}  // namespace

// --help.
constexpr const char* help_text =
    "Usage: fbdump STEM INDEX\n"
    "       fbdump --check STEM\n"
    "       fbdump --json STEM [INDEX]\n"
    "       fbdump --help | --version\n"
    "\n"
    "Looks into the NEB filebase STEM.DAT and STEM.IDX (DOS paths as tallydex maps them).\n"
    "\n"
    "  STEM INDEX          print the headers, then one line per key of INDEX\n"
    "  --check STEM        check the filebase's integrity; one line per problem\n"
    "  --json STEM [INDEX] every record as a JSON object per line, in INDEX order\n"
    "                      (default sequence_idx)\n"
    "  -h, --help          show this text and exit\n"
    "  -V, --version       show the version and exit\n"
    "\n"
    "INDEX: name_idx sub_idx date_idx date1_idx sequence_idx\n"
    "Exit codes: 0 done; 1 records could not be read, or --check found problems\n"
    "(the plain walk: also a filebase that cannot be opened); 2 wrong command line\n"
    "or unknown index; 5 --check or --json: the filebase cannot be opened.\n";

// Says a usage error on err: "fbdump: TEXT" and the hint to --help. Gives 2.
int usage_error(std::FILE* err, const std::string& text) {
  std::fprintf(err, "fbdump: %s\nTry 'fbdump --help' for more information.\n", text.c_str());
  return 2;
}

int run_fbdump(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  // The command line by the GNU rules; getopt_long reorders what it is given: a copy.
  std::vector<char*> args;
  // getopt_long takes non-const pointers and reorders them, so it works on this copy. The trailing
  // null stands where argv[argc] would.
  for (int i = 0; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
  args.push_back(nullptr);
  // Numbering these from 256 keeps the long-only options from clashing with any short option
  // character.
  enum { option_check = 256, option_json };
  static const option long_options[] = {{"help", no_argument, nullptr, 'h'},
                                        {"version", no_argument, nullptr, 'V'},
                                        {"check", required_argument, nullptr, option_check},
                                        {"json", required_argument, nullptr, option_json},
                                        {nullptr, 0, nullptr, 0}};
  const char* check = nullptr;
  const char* json = nullptr;
  opterr = 0;  // the messages below say it in this program's words
  optind = 0;  // a fresh scan
  // The leading ':' in the option string makes a missing option argument come back as ':' rather
  // than '?'. That lets option_problem word the two cases apart.
  for (int c; (c = getopt_long(argc, args.data(), ":hV", long_options, nullptr)) != -1;) {
    // The command-line word just used by getopt_long, for the error message. It is empty when
    // optind lies outside the arguments.
    const std::string word = optind > 0 && optind <= argc ? args[optind - 1] : "";
    switch (c) {
      case 'h':
        std::fputs(help_text, out);
        return 0;
      case 'V':
        std::fprintf(out, "fbdump (tallydex) %s\n", TX_VERSION);
        return 0;
      case option_check:
        check = optarg;
        break;
      case option_json:
        json = optarg;
        break;
      default:  // ':' or '?'
        return usage_error(err, option_problem(c, optopt, word));
    }
  }
  // After the reordering, the operands run from optind up to, but not including, the trailing
  // null.
  const std::vector<const char*> operands(args.begin() + optind, args.end() - 1);
  // The two modes exclude each other. --check takes no operand, and --json takes at most one, the
  // index, which defaults to sequence_idx.
  if (check != nullptr && json != nullptr) return usage_error(err, "--check and --json exclude each other");
  if (check != nullptr) {
    if (!operands.empty()) return usage_error(err, std::string("extra operand '") + operands[0] + "'");
    return fbdump::run_check(check, out, err);
  }
  if (json != nullptr) {
    if (operands.size() > 1) return usage_error(err, std::string("extra operand '") + operands[1] + "'");
    return fbdump::run_json(json, operands.empty() ? "sequence_idx" : operands[0], out, err);
  }
  // The plain walk needs exactly two operands: STEM, then INDEX.
  if (operands.size() < 2) {
    return usage_error(err, operands.empty() ? "missing STEM and INDEX" : "missing INDEX after the STEM");
  }
  if (operands.size() > 2) return usage_error(err, std::string("extra operand '") + operands[2] + "'");
  const fbdump::named_index* chosen = fbdump::find_index(operands[1]);
  if (!chosen) {
    std::fprintf(err, "fbdump: unknown index %s\n", operands[1]);
    return 2;
  }

  isam_kit kit;
  fatal_report fatal{err, 0};
  kit.set_fatal_sink(report_fatal, &fatal);
  int rc = kit.isam_start(12, 22, 8);
  if (rc != 0) {
    std::fprintf(err, "fbdump: cannot set up the ISAM kit, error %d\n", rc);
    return 1;
  }
  std::string stem = operands[0];
  file_set_def def = filebase_definition(stem.c_str());
  def.whole_stem = true;  // a host path, of any length
  rc = kit.open_file_set(def);
  if (rc != 0) {
    std::fprintf(err, "fbdump: cannot open %s, ISAM error %d (file %d)\n", stem.c_str(), rc,
                 kit.isam_error_file());
    return 1;
  }
  // The data file gets the assigned number, and index i gets that number plus 1 plus i, as the
  // header loop below relies on.
  const int f = def.assigned_number;
  print_header(out, (stem + ".DAT").c_str(), kit.file_header(f));
  for (int i = 0; i < filebase_index_count; ++i) {
    std::string what = stem + ".IDX " + fbdump::index_names[i].name;
    print_header(out, what.c_str(), kit.file_header(f + 1 + i));
  }

  const int key_number = f + chosen->offset;
  uint8_t key[isam_max_key];
  uint8_t low[isam_max_key] = {};
  static uint8_t record[record_buffer_size];
  int failures = 0;
  // Each key's record is read and printed. An unreadable record is reported, counted and skipped,
  // and the walk goes on.
  for (uint32_t pos = kit.seek_key_ge(key_number, low, key); pos != 0;
       pos = kit.step_key_forward(key_number, key)) {
    size_t length = 0;
    rc = kit.read_var_record(f, pos, record, sizeof record, &length);
    if (rc != 0) {
      std::fprintf(err, "fbdump: record at %lu unreadable, ISAM error %d\n",
                   static_cast<unsigned long>(pos), rc);
      ++failures;
      continue;
    }
    file_entry e = decode_file_entry(record, length);
    char date[9];
    e.upload_text(date);
    // One line per key: the name, subject, area, upload date, size and access level of its record.
    std::fprintf(out, "%.*s %u %u %s %lu %d\n", static_cast<int>(e.name.size()), e.name.data(),
                 e.subject, e.area, date, static_cast<unsigned long>(e.size), e.access_level);
  }
  // A nonzero low-level error after the loop means the walk stopped before the index's last key.
  if (kit.low_level_error() != 0) {
    std::fprintf(err, "fbdump: walk of %s ended early, ISAM error %d\n", chosen->name,
                 kit.low_level_error());
    ++failures;
  }
  // A failed close is counted as well, so it also turns the exit code into 1.
  rc = kit.close_all_files();
  if (rc != 0) {
    std::fprintf(err, "fbdump: closing failed, ISAM error %d\n", rc);
    ++failures;
  }
  // Gives 1 when any read, walk or close failed, or when any internal error reached the fatal
  // sink; otherwise 0.
  return failures || fatal.count ? 1 : 0;
}

}  // namespace tx
