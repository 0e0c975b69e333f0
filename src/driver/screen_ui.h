// The progress screen as the listing side sees it.
#pragma once

#include "listing/listing_ui.h"

namespace tx {

class progress_ui final : public listing_ui {
 public:
  // listing_ui
  void show_listing_cell(int index, const char* text) override;
  void show_area_number(std::int32_t number) override;
  void show_subject_number(std::int32_t number) override;
  void show_statistics(const level_totals& master, const level_totals& area,
                       const level_totals& subject) override;
  void show_subject_statistics(std::uint32_t files, const counter64& bytes) override;
  void show_current_file(const char* name, const char* date_text, std::uint32_t size) override;
  void show_status(std::uint8_t attribute, const char* text) override;
  void print_status_text(const char* text) override;
  void wait_key() override;
  run_request check_keyboard() override;
  bool break_requested() override;

};

}  // namespace tx
