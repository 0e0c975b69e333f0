// The progress screen and the key check, asserted cell by cell on a console of their own.
#include "driver/progress.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/windows.h"
#include "driver/interrupt.h"
#include "driver/run_report.h"
#include "driver/screen_ui.h"

namespace tx {
namespace {

class ProgressScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    vid_init();
    win_init(workspace_);
    vid_set_fill(0x0E);
    vid_clear();
    window_ = std::make_unique<unsigned char[]>(win_size(&main_window_spec));
    ASSERT_NE(win_open(&main_window_spec, window_.get()), -1);
    con_->set_keys(&keys_);
    draw_progress_screen();
  }

  // The characters of a screen row from column to column + n.
  std::string text(int column, int row, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(con_->at(column + i, row).ch);
    return s;
  }
  // The attribute shared by n cells, or -1 when they differ.
  int attr(int column, int row, int n) {
    const int a = con_->at(column, row).attr;
    for (int i = 1; i < n; ++i) {
      if (con_->at(column + i, row).attr != a) return -1;
    }
    return a;
  }
  std::string snapshot() {
    std::string s;
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 80; ++c) {
        s += static_cast<char>(con_->at(c, r).ch);
        s += static_cast<char>(con_->at(c, r).attr);
      }
    }
    return s;
  }

  scoped_console con_;
  scripted_keys keys_;
  alignas(std::max_align_t) unsigned char workspace_[win_workspace_size];
  std::unique_ptr<unsigned char[]> window_;
};

TEST_F(ProgressScreen, StaticLayout) {
  struct text_at {
    int column, row;
    const char* text;
    int attr;
  } const texts[] = {
      {0, 0, "    TALLYDEX v1.3    ", 0x6E},
      {27, 1, " Listings Being Generated ", 0x1F},
      {31, 9, " File Statistics ", 0x1F},
      {33, 16, " Current File ", 0x1F},
      {22, 3, "CONDENSED", 0x1F},
      {37, 3, "ENHANCED", 0x1F},
      {54, 3, "RAW", 0x1F},
      {69, 3, "NEW", 0x1F},
      {3, 4, "MASTER", 0x1F},
      {3, 5, "AREA", 0x1F},
      {3, 6, "SUBJECT", 0x1F},
      {3, 11, "MASTER", 0x1F},
      {3, 13, "SUBJECT", 0x1F},
      {27, 12, "Files:", 0x1F},
      {55, 13, "Bytes:", 0x1F},
      {3, 18, "File:", 0x1F},
      {30, 18, "Date:", 0x1F},
      {54, 18, "Size:", 0x1F},
  };
  for (const text_at& t : texts) {
    const int n = static_cast<int>(std::string(t.text).size());
    EXPECT_EQ(text(t.column, t.row, n), t.text) << t.text;
    EXPECT_EQ(attr(t.column, t.row, n), t.attr) << t.text;
  }
  EXPECT_EQ(attr(0, 0, 80), 0x6E);
  EXPECT_EQ(attr(0, 24, 80), 0x6E);
  EXPECT_EQ(text(0, 24, 80), std::string(80, ' '));

  // Frames: corners, sides and the runs on either side of a title.
  struct cell_at {
    int column, row;
    unsigned char ch;
  } const cells[] = {
      {0, 1, 0xDA},  {79, 1, 0xBF},  {0, 8, 0xC0},  {79, 8, 0xD9},  {1, 1, 0xC4},
      {26, 1, 0xC4}, {53, 1, 0xC4},  {0, 5, 0xB3},  {79, 5, 0xB3},  {40, 8, 0xC4},
      {0, 9, 0xDA},  {79, 15, 0xD9}, {0, 16, 0xDA}, {0, 20, 0xC0},  {0, 21, 0xDA},
      {40, 21, 0xC4}, {0, 22, 0xB3}, {79, 22, 0xB3}, {0, 23, 0xC0}, {79, 23, 0xD9},
  };
  for (const cell_at& c : cells) {
    EXPECT_EQ(con_->at(c.column, c.row).ch, c.ch) << c.column << "," << c.row;
    EXPECT_EQ(con_->at(c.column, c.row).attr, 0x1F) << c.column << "," << c.row;
  }
}

TEST_F(ProgressScreen, ListingCells) {
  struct table_case {
    int index;
    const char* name;
    int column, row;
    const char* shown;  // 12 columns
  } const cases[] = {
      {0, "C:\\LISTS\\master.lst", 20, 4, "  MASTER.LST"},
      {5, "None", 35, 5, "    None    "},
      {10, "LISTING", 50, 6, " LISTING    "},
      {11, "D:\\X\\VERYLONGNAME.TXT", 65, 6, "VERYLONG.TXT"},
  };
  for (const table_case& c : cases) {
    show_listing_cell(c.index, c.name);
    EXPECT_EQ(text(c.column, c.row, 12), c.shown) << c.name;
    EXPECT_EQ(attr(c.column, c.row, 12), 0x1B) << c.name;
  }
  // A name without extension after one with: no piece of the old extension stays.
  show_listing_cell(0, "C:\\LISTS\\ALLFILES");
  EXPECT_EQ(text(20, 4, 12), "ALLFILES    ");
}

TEST_F(ProgressScreen, NumbersStatisticsAndCurrentFile) {
  show_area_number(7);
  EXPECT_EQ(text(12, 5, 5), "    7");
  EXPECT_EQ(text(12, 12, 5), "    7");
  EXPECT_EQ(attr(12, 5, 5), 0x1B);
  show_subject_number(-3);
  EXPECT_EQ(text(12, 6, 5), "   -3");
  EXPECT_EQ(text(12, 13, 5), "   -3");
  show_area_number(12345);  // does not fit in 5 columns: the whole field is cleared
  EXPECT_EQ(text(12, 5, 5), "     ");
  EXPECT_EQ(text(12, 12, 5), "     ");
  show_area_number(70000);  // low 16 bits, signed: 4464
  EXPECT_EQ(text(12, 5, 5), " 4464");

  level_totals master, area, subject;
  master.files = 1234567;
  master.bytes.add(4000000000u).add(4000000000u);
  area.files = 12;
  area.bytes.add(999);
  subject.files = 1;
  subject.bytes.add(1000);
  show_statistics(master, area, subject);
  EXPECT_EQ(text(34, 11, 11), "  1,234,567");
  EXPECT_EQ(text(62, 11, 15), "  8,000,000,000");
  EXPECT_EQ(text(34, 12, 11), "         12");
  EXPECT_EQ(text(62, 12, 15), "            999");
  EXPECT_EQ(text(34, 13, 11), "          1");
  EXPECT_EQ(text(62, 13, 15), "          1,000");
  EXPECT_EQ(attr(34, 11, 11), 0x1B);

  show_subject_statistics(0, counter64());
  EXPECT_EQ(text(34, 13, 11), "          0");
  EXPECT_EQ(text(62, 13, 15), "              0");
  EXPECT_EQ(text(34, 12, 11), "         12");  // other rows untouched

  show_current_file("PKZ204G.EXE", "02/01/93", 202574);
  EXPECT_EQ(text(9, 18, 12), "PKZ204G.EXE ");
  EXPECT_EQ(text(36, 18, 8), "02/01/93");
  EXPECT_EQ(text(62, 18, 11), "202,574    ");
  EXPECT_EQ(attr(9, 18, 12), 0x1B);
}

// A number too long for its field clears the whole field, so no digit of the value shown
// before stays; a statistics total exactly as wide as its field is shown.
TEST_F(ProgressScreen, NumberFieldsNeverKeepAStaleDigit) {
  auto stats = [](std::uint32_t files, std::uint64_t bytes) {
    level_totals t;
    t.files = files;
    t.bytes.add(static_cast<std::uint32_t>(bytes >> 32));
    for (int i = 0; i < 32; ++i) t.bytes.add(t.bytes);
    t.bytes.add(static_cast<std::uint32_t>(bytes));
    return t;
  };
  struct table_case {
    std::uint32_t files;
    std::uint64_t bytes;
    const char* files_shown;  // 11 columns
    const char* bytes_shown;  // 15 columns
  } const cases[] = {
      {12, 99999999999ull, "         12", " 99,999,999,999"},
      {100000000, 100000000000ull, "100,000,000", "100,000,000,000"},
      {12, 999999999999ull, "         12", "999,999,999,999"},
      {2147483648u, 1000000000000ull, "           ", "               "},  // -2,147,483,648
  };
  for (const table_case& c : cases) {
    show_statistics(stats(1, 1), stats(1, 1), stats(99999999, 88888888888888ull));
    show_statistics(stats(c.files, c.bytes), stats(c.files, c.bytes), stats(1, 1));
    for (int row : {11, 12}) {
      EXPECT_EQ(text(34, row, 11), c.files_shown) << c.bytes;
      EXPECT_EQ(text(62, row, 15), c.bytes_shown) << c.bytes;
    }
    show_subject_statistics(99999999, counter64(7));
    show_subject_statistics(c.files, stats(0, c.bytes).bytes);
    EXPECT_EQ(text(34, 13, 11), c.files_shown) << c.bytes;
    EXPECT_EQ(text(62, 13, 15), c.bytes_shown) << c.bytes;
    EXPECT_EQ(text(77, 11, 2), "  ");  // nothing beyond the field
  }

  // The current file's size: unsigned, left-justified in 11 columns.
  struct size_case {
    std::uint32_t size;
    const char* shown;
  } const sizes[] = {
      {202574, "202,574    "},
      {99999999, "99,999,999 "},
      {100000000, "           "},
      {4294967295u, "           "},  // never negative
  };
  for (const size_case& z : sizes) {
    show_current_file("A.ZIP", "02/01/93", 1234567890);
    show_current_file("A.ZIP", "02/01/93", z.size);
    EXPECT_EQ(text(62, 18, 11), z.shown) << z.size;
  }
}

// Control bytes in a record's name or a listing's path show as their glyphs and move
// nothing.
TEST_F(ProgressScreen, ControlBytesShowAsGlyphs) {
  const std::string name = "A\x1b\r\n\b\aB.ZIP";
  show_current_file(name.c_str(), "02/01/93", 5);
  EXPECT_EQ(text(9, 18, 12), name + " ");
  EXPECT_EQ(text(36, 18, 8), "02/01/93");
  EXPECT_EQ(text(62, 18, 11), "5          ");
  EXPECT_EQ(text(0, 19, 80), text(0, 17, 80));  // the rows around are untouched

  show_listing_cell(4, "C:\\X\\L\x0d\x0a\x09.T\x08T");
  EXPECT_EQ(text(20, 5, 12), "    L\r\n\t.T\bT");
  EXPECT_EQ(attr(20, 5, 12), 0x1B);
  EXPECT_EQ(text(3, 5, 4), "AREA");
}

TEST_F(ProgressScreen, StatusRow) {
  show_status(0x9E, "Can't open output file X");
  EXPECT_EQ(text(3, 22, 24), "Can't open output file X");
  EXPECT_EQ(attr(3, 22, 24), 0x9E);
  EXPECT_EQ(attr(27, 22, 52), 0x1E);
  EXPECT_EQ(con_->at(79, 22).ch, 0xB3);  // the pane's frame stays
  show_status(0x1E, "");
  EXPECT_EQ(text(3, 22, 76), std::string(76, ' '));
  EXPECT_EQ(attr(3, 22, 76), 0x1E);

  // A text longer than the row is cut at its end; the log keeps all of it. Control bytes
  // show as glyphs.
  const std::string path = "/srv/bbs/" + std::string(80, 'x') + "/\x1b[2J.LST";
  const std::string frame_row = text(0, 23, 80);
  ::testing::internal::CaptureStderr();
  show_status(0x9E, ("Can't write " + path).c_str());
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(text(3, 22, 76), ("Can't write " + path).substr(0, 76));
  EXPECT_EQ(con_->at(79, 22).ch, 0xB3);
  EXPECT_EQ(con_->at(79, 22).attr, 0x1F);
  EXPECT_EQ(text(0, 23, 80), frame_row);
  EXPECT_NE(logged.find(std::string(80, 'x') + "/"), std::string::npos) << logged;
  show_status(0x1E, "\x1b[2J\r\n");
  EXPECT_EQ(text(3, 22, 6), "\x1b[2J\r\n");
  EXPECT_EQ(text(0, 23, 80), frame_row);
}

TEST_F(ProgressScreen, KeyCheck) {
  const std::string before = snapshot();

  // No key: nothing happens.
  EXPECT_EQ(check_keyboard(), run_request::go_on);

  // "+" and "-" are read and ignored.
  keys_.push_text("+-");
  EXPECT_EQ(check_keyboard(), run_request::go_on);
  EXPECT_EQ(check_keyboard(), run_request::go_on);
  EXPECT_EQ(keys_.left(), 0u);
  EXPECT_EQ(snapshot(), before);

  // Any other key asks. Keys typed ahead of the question are discarded first, so they
  // cannot answer it.
  keys_.push_text("q");
  EXPECT_EQ(check_keyboard(), run_request::go_on);  // no answer can arrive: not "y"
  keys_.push_text("a");
  keys_.push_text("Y");
  EXPECT_EQ(check_keyboard(), run_request::go_on);  // "Y" was typed ahead and flushed
  EXPECT_EQ(snapshot(), before);

  // A function key asks; its second byte is discarded, so it cannot answer by itself.
  keys_.push(pc_key{0, scan_f1});
  EXPECT_EQ(check_keyboard(), run_request::go_on);
  EXPECT_EQ(keys_.left(), 0u);
  EXPECT_EQ(snapshot(), before);
}

// The progress screen as the walk drives it: the statistics and the Current File row are
// drawn when the screen is next drawn on, read or shown, and then show the last values, as
// if every value had been drawn; a headless screen is never shown, so nothing draws them
// per file.
TEST_F(ProgressScreen, CurrentFileAndStatisticsAreDrawnBeforeTheScreenIsNextUsed) {
  run_report report;
  const std::vector<std::pair<const char*, std::function<void(progress_ui&)>>> uses = {
      {"subject statistics", [](progress_ui& ui) { ui.show_subject_statistics(0, counter64()); }},
      {"listing cell", [](progress_ui& ui) { ui.show_listing_cell(3, "A.TXT"); }},
      {"area number", [](progress_ui& ui) { ui.show_area_number(4); }},
      {"subject number", [](progress_ui& ui) { ui.show_subject_number(5); }},
      {"status row", [](progress_ui& ui) { ui.show_status(status_kind::notice, "notice"); }},
      {"status text", [](progress_ui& ui) { ui.print_status_text("text"); }},
      {"key wait", [](progress_ui& ui) { ui.wait_key(); }},
      {"key check", [this](progress_ui& ui) {
         keys_.push_text("+");
         ui.check_keyboard();
       }},
      {"run's end", [](progress_ui& ui) { ui.draw_pending(); }},
  };
  for (const auto& [name, use] : uses) {
    progress_ui ui(report);
    show_current_file("OLD.ZIP", "01/01/90", 1);
    level_totals totals;
    show_statistics(totals, totals, totals);
    const std::string before = snapshot();
    ui.show_current_file("FIRST.ZIP", "02/01/93", 100);
    totals.files = 1;
    ui.show_statistics(totals, totals, totals);
    ui.show_current_file("LAST.ARJ", "03/04/95", 1234567);
    totals.files = 2;
    ui.show_statistics(totals, totals, totals);
    EXPECT_EQ(snapshot(), before) << name;
    use(ui);
    EXPECT_EQ(text(9, 18, 12), "LAST.ARJ    ") << name;
    EXPECT_EQ(text(36, 18, 8), "03/04/95") << name;
    EXPECT_EQ(text(62, 18, 11), "1,234,567  ") << name;
    if (std::string(name) != "subject statistics") {
      EXPECT_EQ(text(34, 13, 11), "          2") << name;
    }
    EXPECT_EQ(text(34, 11, 11), "          2") << name;
  }
}

// Presses a key, then, once the question is on the screen, the answer.
class answering_keys : public key_source {
 public:
  answering_keys(console& con, char answer) : con_(con), answer_(answer) {}
  bool key_waiting() override { return pending_ > 0; }
  pc_key take_key() override {
    --pending_;
    return pc_key{static_cast<uint8_t>(first_ ? 'k' : answer_), 0x15};
  }
  bool wait_key(int) override {
    if (pending_ == 0) {
      // The question is on screen now: remember the row it stands on, then answer.
      for (int c = 0; c < 80; ++c) question_row += static_cast<char>(con_.at(c, 11).ch);
      first_ = false;
      pending_ = 1;
    }
    return true;
  }
  std::string question_row;
  int pending_ = 1;
  bool first_ = true;

 private:
  console& con_;
  char answer_;
};

TEST_F(ProgressScreen, QuestionWindowAnswers) {
  struct table_case {
    char answer;
    run_request result;
  } const cases[] = {
      {'n', run_request::go_on}, {'y', run_request::stop}, {'Y', run_request::stop},
      {' ', run_request::go_on},
  };
  const std::string before = snapshot();
  for (const table_case& c : cases) {
    answering_keys keys(*con_, c.answer);
    con_->set_keys(&keys);
    EXPECT_EQ(check_keyboard(), c.result) << c.answer;
    EXPECT_NE(keys.question_row.find("   Terminate? (y/n)"), std::string::npos)
        << keys.question_row;
    EXPECT_EQ(snapshot(), before) << c.answer;
  }
  con_->set_keys(&keys_);
}

}  // namespace
}  // namespace tx
