// The records of the configuration: slot access, collection set-up, and giving back the
// heap texts that records own.
#include <cstdlib>

#include "config/config.h"

namespace tx {

output_slot& listing_slot(listing_set& set, slot_kind kind) {
  switch (kind) {
    case slot_condensed: return set.condensed;
    case slot_enhanced: return set.enhanced;
    case slot_raw: return set.raw;
    case slot_bulletin: return set.bulletin;
    case slot_header: return set.header;
    case slot_new_files: return set.new_files;
    case slot_html: return set.html;
    // slot_feed leaves the switch, so the feed slot is returned after it; any other value of kind
    // also gets the feed slot.
    case slot_feed: break;
  }
  return set.feed;
}

const output_slot& listing_slot(const listing_set& set, slot_kind kind) {
  // The const overload reuses the other one; the const_cast only picks a reference, and nothing is
  // written through it.
  return listing_slot(const_cast<listing_set&>(set), kind);
}

int config_exit_code(config_result r) { return r == config_ok ? 0 : 1; }

collection* init_area_collection(collection* areas) {
  return coll_init_records<area_def>(areas);
}

collection* init_name_collection(collection* names) {
  // On failure the compare function is not set and null is returned.
  if (coll_init_managed(names, &string_element_ops) == nullptr) return nullptr;
  coll_set_compare(names, compare_strings);
  return names;
}

run_settings::run_settings() { init_name_collection(&program_ignores); }

run_settings::~run_settings() {
  // The master outputs' file names are freed, and the program-wide ignore names are cleared.
  release_listing_set(master_outputs);
  coll_clear(&program_ignores);
}

void release_listing_set(listing_set& set) {
  // Loops over kinds 0 to listing_slot_count - 1, each of which listing_slot maps to one slot.
  for (int i = 0; i < listing_slot_count; ++i) {
    output_slot& slot = listing_slot(set, static_cast<slot_kind>(i));
    std::free(slot.file_name);
    // Resetting to null makes a second release harmless, since std::free(nullptr) does nothing.
    slot.file_name = nullptr;
  }
}

void release_subject(subject_def& subject) {
  std::free(subject.title);
  subject.title = nullptr;
  release_listing_set(subject.outputs);
}

void release_area(area_def& area) {
  std::free(area.title);
  area.title = nullptr;
  std::free(area.gen_dir);
  area.gen_dir = nullptr;
  release_listing_set(area.outputs);
  subject_def subject;
  while (coll_pop_first(&area.subjects, &subject)) release_subject(subject);
  coll_clear(&area.ignores);
}

void release_areas(collection* areas) {
  area_def area;
  while (coll_pop_first(areas, &area)) release_area(area);
}

}  // namespace tx
