// Control bytes from records and titles (ESC, BEL, BS, DEL, CR LF, ...) never reach a listing
// or bulletin: each is written as a space, in every format and at every level, while TAB,
// CP437 characters and the program's own line ends, frames and colours stay as they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "config/config.h"
#include "expected.h"
#include "listing/entries.h"

namespace tx::testing {
namespace {

using json = nlohmann::json;

// The first byte of text that a caller's terminal would act on, described, or "" when
// there is none: a control byte other than TAB, a CR that does not begin a CR LF, an LF
// that does not end one, DEL; in a bulletin also an ESC that does not begin one of the
// bulletin's colour sequences (ESC [ digits and ';' m).
std::string stray_control_byte(const std::string& text, bool bulletin) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != 0x7F) continue;
    if (c == '\t') continue;
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\n' && i > 0 && text[i - 1] == '\r') continue;
    if (c == 0x1B && bulletin && i + 1 < text.size() && text[i + 1] == '[') {
      const std::size_t end = text.find_first_not_of("0123456789;", i + 2);
      if (end != std::string::npos && end > i + 2 && text[end] == 'm') continue;
    }
    return "byte " + std::to_string(c) + " at " + std::to_string(i) + " near \"" +
           text.substr(i < 20 ? 0 : i - 20, 40) + "\"";
  }
  return "";
}

// Files whose names, summaries and descriptions carry control bytes, in two subjects.
json hostile_board() {
  return json::parse(R"({
    "areas": [ { "number": 1, "name": "Utilities", "dir": "C:\\BBS\\UTIL",
                 "subjects": [ { "number": 1, "title": "Archivers" }, { "number": 2, "title": "Bells" } ] } ],
    "file_defaults": { "area": 1, "subject": 1 },
    "files": [
      { "name": "\u001bSTART.ZIP", "size": 100, "upload_days_ago": 1, "summary": "Starts with ESC" },
      { "name": "EV\u0007L.ZIP", "size": 200, "upload_days_ago": 2, "summary": "Bell in the name" },
      { "name": "FORGE.ZIP", "size": 300, "upload_days_ago": 3,
        "summary": "ok\r\nFAKE.ZIP  999  01/01/26 forged" },
      { "name": "ANSI.ZIP", "size": 400, "upload_days_ago": 4, "access_count": 7,
        "last_access_days_ago": 1,
        "summary": "\u001b[2J\u001b]0;owned\u0007 tab\there\u007f\b!",
        "description": "Red\u001b[31m alert\u0007\b now.\r\nFiles: A.TXT\u001b[5m\fB.TXT" },
      { "name": "PLAIN.ZIP", "subject": 2, "size": 500, "upload_days_ago": 5,
        "summary": "Caf\u0082 \tTAB kept" }
    ]
  })");
}

class control_bytes : public board_test {
 protected:
  void SetUp() override {
    build(hostile_board());
    cutoff = new_since_date(7);
    set_slots(settings.master_outputs, {out("M.CON"), out("M.ENH"), out("M.RAW"), out("M.BUL"),
                                        "", out("M.NEW")});
    settings.master_new_since = cutoff;
    st.master_new_since = cutoff;
  }

  // The area and its subjects with titles as a board file may hold them.
  area_def area() {
    area_def a = make_area(1, "Util\x1b[2J\x07ities\r\n",
                           {out("A1.CON"), out("A1.ENH"), out("A1.RAW"), out("A1.BUL"), "",
                            out("A1.NEW")},
                           cutoff);
    add_subject(a, 1, "Arch\x1b[5mivers\r\nFAKE",
                {out("S1.CON"), out("S1.ENH"), out("S1.RAW"), "", "", out("S1.NEW")}, cutoff);
    add_subject(a, 2, "Bell\x07s", {out("S2.CON"), out("S2.ENH"), out("S2.RAW"), "", "",
                                    out("S2.NEW")}, cutoff);
    return a;
  }

  std::uint16_t cutoff = 0;
  const std::string area_title = "Util [2J ities  ";
  const std::string s1 = "Subject 1    - Arch [5mivers  FAKE";
  const std::string s2 = "Subject 2    - Bell s";
  const std::string start = condensed(" START.ZIP", size_column(100), days_ago_text(1), "Starts with ESC");
  const std::string ansi = condensed("ANSI.ZIP", size_column(400), days_ago_text(4),
                                     " [2J ]0;owned  tab\there  !");
  const std::string evil = condensed("EV L.ZIP", size_column(200), days_ago_text(2), "Bell in the name");
  const std::string forge = condensed("FORGE.ZIP", size_column(300), days_ago_text(3),
                                      "ok  FAKE.ZIP  999  01/01/26 forged");
  const std::string plain = condensed("PLAIN.ZIP", size_column(500), days_ago_text(5),
                                      "Caf\x82 \tTAB kept");
};

TEST_F(control_bytes, AreWrittenAsSpacesInEveryListingAndBulletin) {
  run({area()});
  const std::string today = today_mmddyy();

  // CONDENSED and RAW at every level: each entry on its one line, the name that begins
  // with ESC listed (first, as its key sorts), the forged line part of its summary.
  const std::string section1 = subject_box(s1, 4, 1000) + start + ansi + evil + forge;
  const std::string section2 = subject_box(s2, 1, 500) + plain;
  EXPECT_EQ(file("S1.CON"), area_header(area_title, today) + section1);
  EXPECT_EQ(file("S2.CON"), area_header(area_title, today) + section2);
  const std::string area_box =
      area_upper(area_title, today) + double_blank() + area_lower(area_totals(5, 1500));
  EXPECT_EQ(file("A1.CON"), area_box + section1 + section2);
  EXPECT_EQ(file("M.CON"), file("A1.CON"));
  EXPECT_EQ(file("S1.RAW"), " START.ZIP\r\nANSI.ZIP\r\nEV L.ZIP\r\nFORGE.ZIP\r\n");
  EXPECT_EQ(file("A1.RAW"), file("S1.RAW") + "PLAIN.ZIP\r\n");
  EXPECT_EQ(file("M.RAW"), file("A1.RAW"));

  // ENHANCED: the description's ESC, BEL, BS and form feed are spaces too (the wrapped part
  // then puts one space between words), also in the part from "Files:" on that keeps its
  // own spacing.
  const std::string separator = rep(79, '\xc4') + "\r\n";
  const std::string enhanced1 =
      enhanced(start, 0, days_ago_text(1), "", separator) +
      enhanced(ansi, 7, days_ago_text(1), "Red [31m alert now.  \r\nFiles: A.TXT [5m B.TXT",
               separator) +
      enhanced(evil, 0, days_ago_text(2), "", separator) +
      enhanced(forge, 0, days_ago_text(3), "", separator);
  EXPECT_EQ(file("S1.ENH"), area_header(area_title, today) + subject_box(s1, 4, 1000) +
                                separator + enhanced1);
  EXPECT_EQ(file("A1.ENH"), area_box + subject_box(s1, 4, 1000) + separator + enhanced1 +
                                subject_box(s2, 1, 500) + separator +
                                enhanced(plain, 0, days_ago_text(5), "", separator));
  EXPECT_EQ(file("M.ENH"), file("A1.ENH"));

  // NEW listings.
  const std::string cut = days_ago_text(7);
  EXPECT_EQ(file("S1.NEW"), area_upper(area_title, today) + new_since_line(cut) +
                                area_lower(area_blank()) + section1);
  EXPECT_EQ(file("A1.NEW"), area_upper(area_title, today) + new_since_line(cut) +
                                double_blank() + area_lower(area_totals(5, 1500)) + section1 +
                                section2);
  EXPECT_EQ(file("M.NEW"), file("A1.NEW"));

  // Bulletins: the titles without their control bytes, the bulletin's own colours kept.
  const std::string area_lines = bulletin_forum(1, area_title) +
                                 bulletin_subject(1, "Arch [5mivers  FAKE", 4, 1000) +
                                 bulletin_subject(2, "Bell s", 1, 500) +
                                 bulletin_area_totals(5, 1500);
  const std::string dash = days_ago_text(0, '-');
  EXPECT_EQ(file("A1.BUL"), bulletin_heading(dash) + area_lines);
  EXPECT_EQ(file("M.BUL"), bulletin_heading(dash) + area_lines + bulletin_grand_totals(5, 1500));

  // No output holds a byte a terminal would act on, nor a line that the summary forged.
  int outputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir + "/OUT")) {
    const std::string text = read_file(entry.path());
    const bool bulletin = entry.path().extension() == ".BUL";
    EXPECT_EQ(stray_control_byte(text, bulletin), "") << entry.path();
    EXPECT_EQ(text.find("\nFAKE.ZIP"), std::string::npos) << entry.path();
    ++outputs;
  }
  EXPECT_EQ(outputs, 18);

  // The totals count the file whose name begins with ESC; the progress screen is shown
  // the names as they are stored.
  EXPECT_EQ(ui.last_master.files, 5u);
  EXPECT_EQ(ui.current_files.front(), "\x1bSTART.ZIP");
  EXPECT_TRUE(ui.errors.empty());
}

// Every one of the 256 byte values, in texts shorter than, as long as and longer than a
// 16-byte step, at the start, at both sides of a step and at the end: the control bytes
// but TAB, and DEL, become spaces; every other byte is kept, and so are the bytes around it.
TEST(ListedText, MapsControlBytesAndDeleteToSpacesOnly) {
  struct {
    std::size_t length;
    std::vector<std::size_t> at;
  } const texts[] = {{13, {0, 6, 12}}, {16, {0, 15}}, {40, {0, 15, 16, 31, 32, 39}}};
  for (int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    const char expected = (c < 0x20 && c != '\t') || c == 0x7F ? ' ' : byte;
    for (const auto& t : texts) {
      for (std::size_t at : t.at) {
        std::string text(t.length, 'x');
        text[at] = byte;
        std::vector<char> out(t.length + 1, '?');
        copy_listed_text(text, out.data(), t.length);
        std::string want(t.length, 'x');
        want[at] = expected;
        EXPECT_EQ(std::string(out.data(), t.length), want) << "byte " << c << " at " << at;
        EXPECT_EQ(out[t.length], '\0');
      }
    }
  }
  char cut[6];
  copy_listed_text("ab\x1b" "cdefgh", cut, 5);
  EXPECT_EQ(std::string(cut), "ab cd");
  EXPECT_EQ(listed_text("Bell\x07s\r\n"), "Bell s  ");
  EXPECT_EQ(listed_text(nullptr), "");
}

}  // namespace
}  // namespace tx::testing
