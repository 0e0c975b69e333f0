// Subjects: the SUBJECT line, and the per-area set-up that reads each area's "dirs" file.
//
// "dirs" (DOS text in the area's GEN directory), one subject per line:
//   <number> <title>
// The number is the text up to the first space (read by the number reading rule); the
// title is the rest of the line after that one space, up to its CR or LF; further spaces
// belong to the title. Lines are read with a 512-byte buffer.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "config/config.h"
#include "config/config_ui.h"
#include "config/line_tokens.h"
#include "config/mistakes.h"
#include "config/options.h"
#include "config/subject_pattern.h"
#include "platform/host_path.h"
#include "support/path.h"

namespace tx {

namespace {

constexpr int dirs_line_size = 512;

// One line of a "dirs" file; the title is empty when no space follows the number.
struct dirs_line {
  std::int32_t number;
  std::string_view title;
};

dirs_line parse_dirs_line(const char* line) {
  const char* p = line;
  while (*p == ' ') ++p;
  const char* space = std::strchr(p, ' ');
  dirs_line result{read_number(p), {}};
  if (space != nullptr) {
    const char* title = space + 1;
    result.title = std::string_view(title, std::strcspn(title, "\r\n"));
  }
  return result;
}

subject_def* find_subject(collection* subjects, std::int32_t number) {
  subject_def probe{};
  probe.number = number;
  return static_cast<subject_def*>(coll_find(subjects, &probe));
}

// The template's file name for subject number, when the template has one.
char* expand_if_present(const char* pattern, std::int32_t number) {
  if (pattern == nullptr || pattern[0] == '\0') return nullptr;
  return expand_subject_file(pattern, number);
}

// Appends one subject per numbered line of "dirs" that has none yet, with the template's
// NEW cut-off and file names (all but its header), then drops the template if there was one.
void expand_template(collection* subjects, dos_text_reader& reader) {
  const subject_def* first = static_cast<const subject_def*>(coll_seek(subjects, 1));
  const subject_def* tmpl = first != nullptr && first->number == subject_template ? first : nullptr;
  char line[dirs_line_size];
  while (reader.gets(line, dirs_line_size) != nullptr) {
    const std::int32_t number = parse_dirs_line(line).number;
    if (number == 0 || find_subject(subjects, number) != nullptr) continue;
    subject_def subject{};
    subject.number = number;
    if (tmpl != nullptr) {
      subject.new_since = tmpl->new_since;
      subject.outputs.condensed.file_name = expand_if_present(tmpl->outputs.condensed.file_name, number);
      subject.outputs.raw.file_name = expand_if_present(tmpl->outputs.raw.file_name, number);
      subject.outputs.new_files.file_name = expand_if_present(tmpl->outputs.new_files.file_name, number);
      subject.outputs.enhanced.file_name = expand_if_present(tmpl->outputs.enhanced.file_name, number);
      subject.outputs.html.file_name = expand_if_present(tmpl->outputs.html.file_name, number);
      subject.outputs.feed.file_name = expand_if_present(tmpl->outputs.feed.file_name, number);
      subject.outputs.feed_since = tmpl->outputs.feed_since;
    }
    if (coll_append(subjects, &subject) == nullptr) release_subject(subject);
  }
  // The template is still the first element (new subjects went to the tail). Only a
  // template is dropped: a "dirs" line whose number reads as the template's mark does not
  // cost the subject that happens to stand first.
  if (tmpl != nullptr) {
    subject_def removed;
    if (coll_pop_first(subjects, &removed)) release_subject(removed);
  }
  coll_sort(subjects, compare_subject_numbers);
}

// Gives each subject the title of its line in "dirs"; a later line replaces an earlier one.
void attach_titles(collection* subjects, dos_text_reader& reader) {
  char line[dirs_line_size];
  while (reader.gets(line, dirs_line_size) != nullptr) {
    const dirs_line entry = parse_dirs_line(line);
    subject_def* subject = find_subject(subjects, entry.number);
    if (subject != nullptr) replace_text(&subject->title, entry.title);
  }
}

}  // namespace

int compare_subject_numbers(const void* a, const void* b) {
  const auto x = static_cast<std::uint16_t>(static_cast<const subject_def*>(a)->number);
  const auto y = static_cast<std::uint16_t>(static_cast<const subject_def*>(b)->number);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(x - y));
}

void read_subject_line(char* line, collection* areas, config_ui& ui) {
  line_tokens tokens(line);
  tokens.next();
  const char* token = tokens.next();
  if (token == nullptr) {
    ui.refuse("SUBJECT line without a number or options is skipped");
    return;
  }

  subject_def subject{};
  if (token[0] >= '0' && token[0] <= '9') {
    subject.number = read_number(token);
    // (A number that reads as 0 without starting with '0' is one that wrapped: beyond too.)
    if (number_beyond_16_bits(token)) {
      ui.refuse("SUBJECT line whose number is beyond 65535 is skipped");
      ui.subject_line_error(line);
      return;
    }
  } else {
    subject.number = subject_template;
  }

  listing_set& set = subject.outputs;
  stray_words strays;
  for (const char* first = token; token != nullptr; token = tokens.next()) {
    if (take_option_file(tokens, token, "CONDENSED", &set.condensed.file_name, ui) ||
        take_option_file(tokens, token, "ENHANCED", &set.enhanced.file_name, ui) ||
        take_option_file(tokens, token, "RAW", &set.raw.file_name, ui) ||
        take_option_file(tokens, token, "HEADER", &set.header.file_name, ui) ||
        take_new_option(tokens, token, set.new_files, &subject.new_since, ui) ||
        take_web_option(tokens, token, set, ui)) {
      strays.option_taken();
    } else if (token != first) {
      strays.skip(token, ui);  // any other token is skipped; the number (or a template's name) is no option
    }
  }

  area_def* area = current_area(areas);
  if (area == nullptr || coll_insert(&area->subjects, &subject) == nullptr) release_subject(subject);
}

config_result prepare_subjects(collection* areas, config_ui& ui) {
  coll_seek(areas, 0);
  while (auto* area = static_cast<area_def*>(coll_next(areas, nullptr))) {
    if (area->gen_dir == nullptr || area->gen_dir[0] == '\0') {
      ui.no_gen_directory(area->number);
      return config_no_gen_dir;
    }
    std::FILE* f = dos_fopen(join_dir_file(area->gen_dir, "dirs"), "rt");
    if (f == nullptr) continue;

    collection* subjects = &area->subjects;
    coll_sort(subjects, compare_subject_numbers);
    const auto* first = static_cast<const subject_def*>(coll_seek(subjects, 1));
    if (first == nullptr || first->number == subject_template) {
      dos_text_reader reader(f);
      expand_template(subjects, reader);
      std::rewind(f);
    }
    dos_text_reader reader(f);
    attach_titles(subjects, reader);
    std::fclose(f);
  }
  return config_ok;
}

}  // namespace tx
