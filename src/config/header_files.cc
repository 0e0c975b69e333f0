// HEADER files as the configuration sees them: text that the listing side copies to the
// top of a listing, read here ahead of the run to say what will not come out as written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/config.h"
#include "config/config_ui.h"
#include "config/mistakes.h"
#include "config/options.h"
#include "platform/cp437.h"
#include "platform/host_path.h"

namespace tx {

namespace {

void check_header_file(const char* name, config_ui& ui, bool report_missing) {
  if (name == nullptr || name[0] == '\0') return;
  const place_scope at_file(ui, name);
  std::FILE* f = dos_fopen(name, "rb");
  if (f == nullptr) {
    if (report_missing) {
      ui.error(ui.place, std::string("HEADER file cannot be opened (") + host_path_error(name, errno) +
                             "); the standard header is written instead");
    }
    return;
  }
  const std::string bytes = read_rest(f);
  std::fclose(f);
  for (const unmapped_char& c : decode_sysop_text(bytes).unmapped) {
    ui.warning(config_place{name, c.line}, unmapped_warning(c.code));
  }
}

}  // namespace

void check_header_files(collection* areas, config_ui& ui, bool report_missing) {
  coll_seek(areas, 0);
  while (auto* area = static_cast<area_def*>(coll_next(areas, nullptr))) {
    check_header_file(area->outputs.header.file_name, ui, report_missing);
    coll_seek(&area->subjects, 0);
    while (auto* subject = static_cast<subject_def*>(coll_next(&area->subjects, nullptr))) {
      check_header_file(subject->outputs.header.file_name, ui, report_missing);
    }
  }
}

}  // namespace tx
