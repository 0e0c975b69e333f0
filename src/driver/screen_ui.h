// The progress screen as the listing side sees it.
#pragma once

#include "config/screen_ui.h"
#include "listing/listing_ui.h"

namespace tx {

class run_report;

class progress_ui final : public listing_ui {
 public:
  explicit progress_ui(run_report& report) : report_(report) {}

  // listing_ui
  void show_listing_cell(int index, const char* text) override;
  void show_area_number(std::int32_t number) override;
  void show_subject_number(std::int32_t number) override;
  void show_statistics(const level_totals& master, const level_totals& area,
                       const level_totals& subject) override;
  void show_subject_statistics(std::uint32_t files, const counter64& bytes) override;
  void show_current_file(const char* name, const char* date_text, std::uint32_t size) override;
  void show_status(status_kind kind, const char* text) override;
  void print_status_text(const char* text) override;
  void wait_key() override;
  run_request check_keyboard() override;
  bool break_requested() override;
  void report_error(const std::string& line) override;
  void report_repeated_error(const std::string& line) override;

 private:
  run_report& report_;
};

// The configuration's messages in a run: shown on the progress screen as the configuration
// has always shown them; each warning goes, without a key wait, to the message log (stderr:

}  // namespace tx
