// The progress screen as the lower layers see it: the listing side's listing_ui and the
// configuration's config_ui, both implemented here and handed down by the run driver.
#pragma once

#include <cstdint>
#include <string>

#include "config/config_ui.h"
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

  // Draws the statistics rows and the Current File row when new values wait to be shown
  // there. They change with every few files and are drawn when the terminal is about to
  // be refreshed, not each time; every other drawing, key wait and the run's end call
  // this first, so the screen is always as if every value had been drawn. (The rows
  // share no cell, and each drawing sets its own place and colour.)
  void draw_pending();

 private:
  run_report& report_;
  struct {
    bool waiting = false;
    level_totals master, area, subject;
  } statistics_;
  struct {
    bool waiting = false;
    std::string name;
    std::string date_text;
    std::uint32_t size = 0;
  } current_file_;
};

// Renders each configuration message at the status row (column 3, row 22) of the current
// console through the format engine; every message also goes to the message log. Waits
// for a key where a message asks for one (at once when no keyboard is attached).
// Warnings are not drawn: each goes to the message log as one line with its place.
class screen_config_ui : public config_ui {
 public:
  void warning(const config_place& where, std::string_view text) override;
  void error(const config_place& where, std::string_view text) override;
  void area_line_error(const char* line) override;
  void subject_line_error(const char* line) override;
  void ignore_file_error(const char* file_name) override;
  void no_gen_directory(std::int32_t area_number) override;
  void no_memory() override;
};

// The configuration's messages in a run: shown on the progress screen as screen_config_ui
// shows them, and the failures that make a run's result incomplete or end it also told to
// the run's report. A warning goes, once and without a key wait, to stderr and the run log
// as "FILE:LINE: warning: TEXT", never to the status row; an error (a refused line) goes
// there as "FILE:LINE: error: TEXT" and makes the run end with exit code 2.
class reporting_config_ui final : public screen_config_ui {
 public:
  explicit reporting_config_ui(run_report& report) : report_(report) {}

  void warning(const config_place& where, std::string_view text) override;
  void error(const config_place& where, std::string_view text) override;
  void ignore_file_error(const char* file_name) override;
  void no_gen_directory(std::int32_t area_number) override;
  void no_memory() override;

 private:
  run_report& report_;
};

}  // namespace tx
