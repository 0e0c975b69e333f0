// The progress screen as the listing side sees it.
#pragma once

#include "config/screen_ui.h"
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
  void show_current_file(const char* name, const char* date_text, std::int32_t size) override;
  void show_status(std::uint8_t attribute, const char* text) override;
  void print_status_text(const char* text) override;
  void wait_key() override;
  run_request check_keyboard() override;
  bool break_requested() override;

};

// The configuration's messages in a run: shown on the progress screen as the configuration
// has always shown them; each warning goes, without a key wait, to the message log (stderr:
// at once when headless, after the screen is restored on a terminal) and to the run log.
class run_config_ui final : public screen_config_ui {
 public:
  void warning(const config_place& where, std::string_view text) override;
  int warnings() const { return warnings_; }

 private:
  int warnings_ = 0;
};

}  // namespace tx
