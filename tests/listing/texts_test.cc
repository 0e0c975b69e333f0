// The texts the listing side renders: buffer sizing, counters, totals and program lines,
// boxes, entries and bulletin lines, compared byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "filebase/file_entry.h"
#include "listing/boxes.h"
#include "listing/bulletin.h"
#include "listing/counters.h"
#include "listing/entries.h"
#include "listing/listing_file.h"
#include "listing/totals.h"

namespace tx {
namespace {

std::string rep(std::size_t n, char c) { return std::string(n, c); }
std::string sp(std::size_t n) { return rep(n, ' '); }
// A box line: left, 76 copies of fill, right, CR LF.
std::string box(char l, char fill, char r) { return l + rep(76, fill) + r + "\r\n"; }
// text centred in width, the odd space on the right.
std::string centred(const std::string& text, std::size_t width) {
  // Half the padding goes on the left, rounded down. For example, "Utilities" (9 characters) in 76
  // leaves 67 spaces: 33 before it and 34 after.
  std::size_t pad = width - text.size();
  return sp(pad / 2) + text + sp(pad - pad / 2);
}
// Builds a level_totals with the given byte total using only the counter's own add calls. Adding
// the counter to itself doubles it, so 32 doublings shift the high half into bits 32 and up. For
// example, 8,589,934,592 has a high half of 2, which becomes 2^33 after the doublings, and a low
// half of 0.
level_totals totals(std::uint32_t files, std::uint64_t bytes) {
  level_totals t;
  t.files = files;
  // The high half, doubled 32 times, then the low half.
  t.bytes.add(static_cast<std::uint32_t>(bytes >> 32));
  for (int i = 0; i < 32; ++i) t.bytes.add(t.bytes);
  t.bytes.add(static_cast<std::uint32_t>(bytes));
  return t;
}

// At 60,000 free, 8,192 is granted but 32,767 falls to 2,048. At 6,000 free, either request gets
// 1,500. At 32,766 free, even 8,192 falls to 2,048.
TEST(ListingBufferSize, GrantsTheRequestOnlyWithEnoughFreeMemory) {
  struct { std::uint32_t free; std::uint16_t request; std::uint32_t size; } cases[] = {
      {200000, 32767, 32767}, {60000, 32767, 2048}, {60000, 8192, 8192},
      {6000, 32767, 1500},    {6000, 8192, 1500},   {65534, 32767, 32767},
      {32766, 8192, 2048},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(listing_buffer_size(c.free, c.request), c.size) << c.free << " " << c.request;
  }
}

TEST(Counter64, CarriesBeyondThirtyTwoBits) {
  // 0xFFFF plus two 0xFFFFFFFF adds carries past bit 31 and reaches 0x2_0000_FFFD. add returns the
  // counter, which lets the calls chain.
  counter64 c(0xFFFF);
  c.add(0xFFFFFFFFu).add(0xFFFFFFFFu);
  EXPECT_EQ(c.value(), 0xFFFFull + 2 * 0xFFFFFFFFull);
  counter64 d;
  d.add(c).add(c);
  EXPECT_EQ(d.value(), 2 * c.value());
  // word(n) is the n-th 16-bit word counted from the low end, so word(0) matches the value cut to
  // 16 bits.
  EXPECT_EQ(d.word(0), static_cast<std::uint16_t>(d.value()));
  EXPECT_EQ(d.word(2), 0x0004);  // 2 * 0x2_0000_FFFD
  // assign replaces the value rather than adding to it, and also returns the counter.
  EXPECT_EQ(d.assign(7).value(), 7u);
}

// Every line is 78 characters. The files count is left-aligned in 14, and the bytes count is
// padded to 15 after 30 spaces (subject) or 29 spaces plus a space before the frame (area). Each
// character a total has beyond 15 comes off the spaces before "Bytes:". The largest total has 26
// characters, so the area line keeps 29 − 11 = 18 spaces.
TEST(TotalsLine, SubjectAndAreaLines) {
  // The renderers write a NUL-terminated string, which is read back through std::string and
  // strlen.
  char out[100];
  struct {
    level_totals t;
    bool area;
    std::string expected;
  } cases[] = {
      {totals(1234, 5678901), false,
       "\xb3   Files: 1,234" + sp(9) + sp(30) + "Bytes: 5,678,901" + sp(6) + "\xb3"},
      {totals(1234, 5678901), true,
       "\xba   Files: 1,234" + sp(9) + sp(29) + "Bytes: 5,678,901" + sp(6) + " \xba"},
      {totals(0, 0), false, "\xb3   Files: 0" + sp(13) + sp(30) + "Bytes: 0" + sp(14) + "\xb3"},
      // Beyond 32 bits; the largest file count.
      {totals(0xFFFFFFFFu, 8589934592ull), false,
       "\xb3   Files: 4,294,967,295 " + sp(30) + "Bytes: 8,589,934,592" + sp(2) + "\xb3"},
      // A total as wide as its field fills it; a longer one takes its extra characters from
      // the spaces before "Bytes:", so the line keeps 78 characters and its frame.
      {totals(1, 99999999999ull), false,
       "\xb3   Files: 1" + sp(13) + sp(30) + "Bytes: 99,999,999,999 \xb3"},
      {totals(1, 100000000000ull), false,
       "\xb3   Files: 1" + sp(13) + sp(30) + "Bytes: 100,000,000,000\xb3"},
      {totals(1, 100000000000ull), true,
       "\xba   Files: 1" + sp(13) + sp(29) + "Bytes: 100,000,000,000 \xba"},
      {totals(1, 1000000000000ull), false,
       "\xb3   Files: 1" + sp(13) + sp(28) + "Bytes: 1,000,000,000,000\xb3"},
      {totals(1, 1000000000000ull), true,
       "\xba   Files: 1" + sp(13) + sp(27) + "Bytes: 1,000,000,000,000 \xba"},
      {totals(0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFull), true,
       "\xba   Files: 4,294,967,295 " + sp(18) + "Bytes: 18,446,744,073,709,551,615 \xba"},
  };
  for (const auto& c : cases) {
    if (c.area) {
      render_area_totals_line(c.t, out);
    } else {
      render_subject_totals_line(c.t, out);
    }
    EXPECT_EQ(std::string(out), c.expected);
    EXPECT_EQ(std::strlen(out), 78u) << c.expected;
  }
}

TEST(ProgramLine, NameAndVersionCentredInTheBottomLine) {
  // The line is 1 + 30 + 1 + 14 + 1 + 30 + 1 = 78 characters, then CR LF and the NUL, which fits
  // in 83.
  char out[83];
  render_program_line(out);
  EXPECT_EQ(std::string(out),
            "\xc8" + rep(30, '\xcd') + "\xb5TALLYDEX v1.3 \xc6" + rep(30, '\xcd') + "\xbc\r\n");
}

TEST(Boxes, AreaAndSubjectBoxParts) {
  char out[2049];
  render_area_box_upper("Utilities", "12/12/26", out, 1024);
  EXPECT_EQ(std::string(out), "\r\n" + box('\xc9', '\xcd', '\xbb') + box('\xba', ' ', '\xba') +
                                  "\xba" + centred("Utilities", 76) + "\xba\r\n" + "\xba" +
                                  sp(24) + "Listing created on 12/12/26" + sp(25) + "\xba\r\n");
  // The lower part starts with a blank framed line and closes with the program line and an empty
  // line.
  render_area_box_lower(out, 2048);
  EXPECT_EQ(std::string(out), box('\xba', ' ', '\xba') + "\xc8" + rep(30, '\xcd') +
                                  "\xb5TALLYDEX v1.3 \xc6" + rep(30, '\xcd') + "\xbc\r\n\r\n");
  // A title longer than the box is cut to its 76 columns.
  render_subject_box_upper((rep(70, 'x') + "0123456789").c_str(), out, 1024);
  // A title too long for the box gets no centring padding: its first 76 characters fill the row.
  EXPECT_EQ(std::string(out), "\r\n" + box('\xda', '\xc4', '\xbf') + box('\xb3', ' ', '\xb3') +
                                  "\xb3" + rep(70, 'x') + "012345\xb3\r\n" +
                                  box('\xb3', ' ', '\xb3'));
  render_subject_box_lower(out, 2048);
  EXPECT_EQ(std::string(out), box('\xb3', ' ', '\xb3') + box('\xc0', '\xc4', '\xd9') + "\r\n");
  EXPECT_EQ(std::string(double_blank_line), box('\xba', ' ', '\xba'));
}

TEST(Boxes, NewFilesSinceLine) {
  char out[129];
  render_new_since_line(0x1A67, out, 128);  // 7 March 1993
  // The date goes out as MM/DD/YY between two 26-space margins: 1 + 26 + 24 + 26 + 1 = 78.
  EXPECT_EQ(std::string(out), "\xba" + sp(26) + "New Files since 03/07/93" + sp(26) + "\xba\r\n");
}

TEST(SeparatorLine, HorizontalLineOrBlank) {
  char out[83];
  // A visible fill character gives 79 copies and CR LF. A space fill instead gives the short blank
  // "\r\n\n", which is the same string the enhanced test passes as its blank separator.
  render_separator_line(0xC4, out);
  EXPECT_EQ(std::string(out), rep(79, '\xc4') + "\r\n");
  render_separator_line('=', out);
  EXPECT_EQ(std::string(out), rep(79, '=') + "\r\n");
  render_separator_line(' ', out);
  EXPECT_EQ(std::string(out), "\r\n\n");
}

// A record as the filebase decodes it; the upload is 24 December 1992.
file_entry sample_entry() {
  // last_access is 16 bits wide, so the day number is narrowed by the cast.
  file_entry e;
  e.name = "PKZ204G.EXE";
  e.upload_date = 2448981;
  e.size = 202574;
  e.summary = "Fast archiver";
  e.last_access = static_cast<std::uint16_t>(2448981 + 10);  // 01/03/93
  e.access_count = 12345;
  return e;
}

// The name sits left in 12 and the size right in 10, and the summary is padded to 44. When the
// location reads "OFFLINE" or "Offline", the 7-character word takes the size's place; lowercase
// "offline" keeps the size. For rounding, 10,049,999 + 50,000 gives 100 tenths (10.0M), and
// 10,050,000 gives 101 (10.1M).
TEST(Entries, CondensedRawAndSizeColumn) {
  struct {
    std::uint32_t size;
    const char* location;
    std::string line;
  } cases[] = {
      {202574, "", "PKZ204G.EXE     202,574  12/24/92  Fast archiver" + sp(31) + "\r\n"},
      {9999999, "", "PKZ204G.EXE   9,999,999  12/24/92  Fast archiver" + sp(31) + "\r\n"},
      // From 10,000,000 bytes on: megabytes, rounded half up to one decimal, in the same
      // column; the size is unsigned.
      {10000000, "", "PKZ204G.EXE       10.0M  12/24/92  Fast archiver" + sp(31) + "\r\n"},
      {10049999, "", "PKZ204G.EXE       10.0M  12/24/92  Fast archiver" + sp(31) + "\r\n"},
      {10050000, "", "PKZ204G.EXE       10.1M  12/24/92  Fast archiver" + sp(31) + "\r\n"},
      {4294967295u, "", "PKZ204G.EXE    4,295.0M  12/24/92  Fast archiver" + sp(31) + "\r\n"},
      {4294967295u, "OFFLINE", "PKZ204G.EXE  OFFLINE  12/24/92  Fast archiver" + sp(31) + "\r\n"},
      {202574, "OFFLINE", "PKZ204G.EXE  OFFLINE  12/24/92  Fast archiver" + sp(31) + "\r\n"},
      {202574, "Offline", "PKZ204G.EXE  OFFLINE  12/24/92  Fast archiver" + sp(31) + "\r\n"},
      {202574, "offline", "PKZ204G.EXE     202,574  12/24/92  Fast archiver" + sp(31) + "\r\n"},
  };
  for (const auto& c : cases) {
    file_entry e = sample_entry();
    e.size = c.size;
    e.location = c.location;
    entry_texts t;
    build_entry_texts(e, t);
    EXPECT_EQ(std::string(t.condensed.data()), c.line) << c.size << " " << c.location;
    // The raw text is always the name and CR LF, whatever the size or location.
    EXPECT_EQ(std::string(t.raw.data()), "PKZ204G.EXE\r\n");
  }
  file_entry e = sample_entry();
  e.summary = "A summary of more than forty-four characters, cut at the field";
  entry_texts t;
  build_entry_texts(e, t);
  // A summary over 44 characters is cut at 44 with no padding after it.
  EXPECT_EQ(std::string(t.condensed.data()),
            "PKZ204G.EXE     202,574  12/24/92  A summary of more than forty-four characters\r\n");
}

TEST(Entries, EnhancedEntry) {
  std::array<std::uint8_t, 256> map;
  // The map sends each byte to itself except CR and LF, which both become spaces. It is through
  // this table that the description's line breaks reach the body.
  for (int i = 0; i < 256; ++i) map[i] = static_cast<std::uint8_t>(i);
  map['\r'] = map['\n'] = ' ';
  const std::string separator = rep(79, '\xc4') + "\r\n";
  // The accesses count is left-aligned in 12 columns ("12,345" plus 6 spaces), followed by 4
  // spaces before "Last Access".
  const std::string head = "PKZ204G.EXE     202,574  12/24/92  Fast archiver" + sp(31) +
                           "\r\n" + sp(15) + "Total Accesses = 12,345" + sp(6) + sp(4) +
                           "Last Access = 01/03/93\r\n\r\n";
  const std::string long_text =
      "This archiver packs files faster than any other program of its kind and "
      "unpacks them too.";
  struct {
    std::string description;
    std::string body;
  } cases[] = {
      {"", ""},
      // CR LF pairs become spaces; the sentence end keeps two.
      {"Fast archiver.\r\nShareware.", "Fast archiver.  Shareware."},
      // The part from "Files:" on keeps its own spacing, on a line of its own.
      {"Two words Files: A.TXT    B.TXT", "Two words \r\nFiles: A.TXT    B.TXT"},
      {long_text,
       "This archiver packs files faster than any other program of its kind and\r\n"
       "unpacks them too."},
  };
  for (const auto& c : cases) {
    file_entry e = sample_entry();
    e.description = c.description;
    entry_texts t;
    // build_entry_texts runs first; the expected enhanced text starts with the condensed line it
    // fills in.
    build_entry_texts(e, t);
    build_enhanced_entry(e, map, separator.c_str(), t);
    EXPECT_EQ(t.enhanced, head + c.body + "\r\n" + separator) << c.description;
  }
  // With a blank separator, entries are separated by CR LF LF.
  file_entry e = sample_entry();
  entry_texts t;
  build_entry_texts(e, t);
  build_enhanced_entry(e, map, "\r\n\n", t);
  // With an empty description, the body is empty, so its CR LF follows the head directly and the
  // separator comes after it.
  EXPECT_EQ(t.enhanced, head + "\r\n\r\n\n");
}

TEST(Bulletin, Lines) {
  char out[257];
  render_forum_line(1, "Utilities", out);
  EXPECT_EQ(std::string(out), "\x1b[1;37mForum 1   - \x1b[1;33mUtilities\r\n");
  render_forum_line(100, "Big", out);  // does not fit its field of 3
  // 100 does not print: the 3-character field is left as spaces.
  EXPECT_EQ(std::string(out), "\x1b[1;37mForum    - \x1b[1;33mBig\r\n");

  const std::string title50 = rep(40, 'T') + "0123456789";
  render_subject_line(7, title50.c_str(), totals(1234, 5678901), out);
  // The 50-character title is cut to 35. Files are right-aligned in 7 and bytes in 15.
  const std::string subject = std::string("   \x1b[1;37mSubject 7    - \x1b[1;36m") +
                              rep(35, 'T') + " \x1b[1;32m  1,234  \x1b[1;35m" + sp(6) +
                              "5,678,901\r\n";
  EXPECT_EQ(std::string(out), subject);

  render_area_totals(totals(1234, 5678901), out);
  EXPECT_EQ(std::string(out), sp(53) + "\x1b[0;37m" + rep(8, '-') + sp(3) + rep(14, '-') +
                                  "\r\n" + sp(47) + "\x1b[1;33m" + sp(9) + "1,234  " + sp(6) +
                                  "5,678,901\r\n");
  // Counts too long for their fields are written in full, and the line grows by the extra
  // characters: 9 characters of files for 7, 15 and 17 of bytes for 15.
  render_subject_line(7, "Images", totals(1000000, 100000000000ull), out);
  // 1,000,000 takes 9 characters against a field of 7, and 100,000,000,000 exactly fills 15. Both
  // are written whole, and the line grows instead.
  EXPECT_EQ(std::string(out), "   \x1b[1;37mSubject 7    - \x1b[1;36mImages" + sp(29) +
                                  " \x1b[1;32m1,000,000  \x1b[1;35m100,000,000,000\r\n");
  render_area_totals(totals(12, 1000000000000ull), out);
  EXPECT_EQ(std::string(out), sp(53) + "\x1b[0;37m" + rep(8, '-') + sp(3) + rep(14, '-') +
                                  "\r\n" + sp(47) + "\x1b[1;33m" + sp(12) + "12  " +
                                  "1,000,000,000,000\r\n");
  render_grand_totals(totals(0xFFFFFFFFu, 999999999999ull), out);
  EXPECT_EQ(std::string(out), "\r\n" + sp(53) + "\x1b[0;37m" + rep(8, '=') + sp(3) +
                                  rep(14, '=') + "\r\n" + sp(47) + "\x1b[1;37m" +
                                  " 4,294,967,295  999,999,999,999\r\n\r\n");
  // 4,294,967,296 is 2^32, the first total that no longer fits in 32 bits.
  render_grand_totals(totals(5, 4294967296ull), out);
  EXPECT_EQ(std::string(out), "\r\n" + sp(53) + "\x1b[0;37m" + rep(8, '=') + sp(3) +
                                  rep(14, '=') + "\r\n" + sp(47) + "\x1b[1;37m" + sp(13) +
                                  "5  " + sp(2) + "4,294,967,296\r\n\r\n");
}

}  // namespace
}  // namespace tx
