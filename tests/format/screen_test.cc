// The screen renderer on the console's cell buffer, and the message path.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/screen.h"
#include "format/format.h"

namespace tx {
namespace {

class ScreenRender : public ::testing::Test {
 protected:
  void SetUp() override {
    vid_init();
    vid_set_attr(0x1F);
  }

  std::string chars(int row, int from, int n) {
    std::string s;
    for (int x = from; x < from + n; ++x) s += static_cast<char>(con->at(x, row).ch);
    return s;
  }
  // True when every cell of row [from, from + n) has attribute attr.
  bool attrs(int row, int from, int n, std::uint8_t attr) {
    for (int x = from; x < from + n; ++x) {
      if (con->at(x, row).attr != attr) return false;
    }
    return true;
  }
  std::pair<int, int> where() {
    std::uint8_t c = 0, r = 0;
    vid_where(&c, &r);
    return {c, r};
  }

  scoped_console con;
};

TEST_F(ScreenRender, ErrorMessageAtTheStatusRow) {
  EXPECT_EQ(tprint_screen("\x91\x03\x16\x10\x9e" "Can't open parameter file (\x03\xff\xfc). Press ANY KEY",
                          "TX.CFG"),
            0);
  const std::string want = "Can't open parameter file (TX.CFG). Press ANY KEY";
  EXPECT_EQ(chars(22, 3, static_cast<int>(want.size())), want);
  EXPECT_TRUE(attrs(22, 3, static_cast<int>(want.size()), 0x9E));
  EXPECT_EQ(chars(22, 2, 1), " ");
  EXPECT_EQ(where(), std::make_pair(3 + static_cast<int>(want.size()), 22));
}

TEST_F(ScreenRender, StatusRowFillThenTextInTheGivenAttribute) {
  // A long message first, then a short one: the fill clears the old text.
  const std::uint8_t notice = 0x1E, error = 0x9E;
  const char* const status = "\x91\x03\x16\xffL \x1eL\x10\xff\xfc\x03\xff\xfc";
  tprint_screen(status, &notice, std::string(70, 'x'));
  tprint_screen(status, &error, "Short");
  EXPECT_EQ(chars(22, 3, 5), "Short");
  EXPECT_TRUE(attrs(22, 3, 5, 0x9E));
  EXPECT_EQ(chars(22, 8, 71), std::string(71, ' '));
  EXPECT_TRUE(attrs(22, 8, 71, 0x1E));
  EXPECT_EQ(con->at(79, 22).attr, 0x07);  // 76 cells from column 3 end at column 78
  EXPECT_EQ(con->at(2, 22).attr, 0x07);
}

TEST_F(ScreenRender, FieldsWithPositionsFromPointers) {
  const std::uint8_t attr = 0x1B, col = 22, row = 4;
  tprint_screen("\x10\xff\xfc\x91\xff\xfc\xff\xfc\xfb\x0c\xc0", &attr, &col, &row, "None");
  EXPECT_EQ(chars(4, 22, 12), "    None    ");
  EXPECT_TRUE(attrs(4, 22, 12, 0x1B));
  tprint_screen("\x91\xff\xfc\xff\xfc\xfb\x08" "A\xfb\x04\x81", &col, &row, "tally", ".lst");
  EXPECT_EQ(chars(4, 22, 12), "   TALLY.LST");
  tprint_screen("\x91\x0c\x05\x10\x1b\xe3\x05\x40", std::int16_t{-42});
  EXPECT_EQ(chars(5, 12, 5), "  -42");
}

TEST_F(ScreenRender, ControlBytesOfFieldsActRawTextShowsThem) {
  tprint_screen("\x91\x05\x02\xfb\x00\x00", "ab\rc");
  EXPECT_EQ(chars(2, 0, 7), "c    ab");  // CR went back to column 0 of the window
  tprint_screen("\x91\x05\x03\x03\xff\xfc", "ab\rc");
  EXPECT_EQ(chars(3, 5, 4), "ab\rc");  // the screen character of CR
}

TEST_F(ScreenRender, LiteralAndCodeBytes) {
  // 0x80-0xAF are codes on the screen (0x8F: to column 10), 0xB0-0xDF box characters.
  tprint_screen("\x91\x00\x01" "A\x8f\x0a" "B\xc4\xba");
  EXPECT_EQ(chars(1, 0, 1), "A");
  EXPECT_EQ(chars(1, 10, 3), "B\xc4\xba");
  // A repeated literal run stops at a box character on the screen.
  tprint_screen("\x91\x00\x02\x01\x02" "ab\xc4|");
  EXPECT_EQ(chars(2, 0, 6), "abab\xc4|");
  // 0x7F is no code: the template ends.
  tprint_screen("\x91\x00\x03" "ok\x7fno");
  EXPECT_EQ(chars(3, 0, 4), "ok  ");
}

TEST_F(ScreenRender, PanesDrawnWithDirectionsAndRepeats) {
  // Three across, two down, two leftwards, then back to rightwards, one step right and up
  // (a parameter byte 0xFF is written 0xFF 0xFF).
  tprint_screen("\x91\x00\x00\x92\xc4\x03\x84\x92\xb3\x02\x85\x92\xcd\x02\x86\x98\x01\xff\xff" "A");
  EXPECT_EQ(chars(0, 0, 4), "\xc4\xc4\xc4\xb3");
  EXPECT_EQ(chars(1, 1, 3), " A\xb3");
  EXPECT_EQ(chars(2, 0, 4), "  \xcd\xcd");
  EXPECT_EQ(vid_get_direction(), dir_right);
  EXPECT_EQ(where(), std::make_pair(3, 1));
}

TEST_F(ScreenRender, CentredAndRightAlignedText) {
  tprint_screen("\x91\x00\x05\x93\x0a" "abcd\0|\x91\x00\x06\x94\x0a\xff\xfc|", "xy");
  EXPECT_EQ(chars(5, 0, 8), "   abcd|");
  EXPECT_EQ(chars(6, 0, 11), "        xy|");
}

TEST_F(ScreenRender, CursorCodesAndFills) {
  tprint_screen("\x89\x8f\x05X");
  EXPECT_EQ(chars(24, 5, 1), "X");
  tprint_screen("\x91\x05\x05\x98\xfe\x01Y");
  EXPECT_EQ(chars(6, 3, 1), "Y");
  tprint_screen("\x91\x46\x07\xff\x4a*\x2e");
  EXPECT_EQ(chars(7, 69, 11), " **********");
  EXPECT_TRUE(attrs(7, 70, 10, 0x2E));
  EXPECT_EQ(where(), std::make_pair(70, 7));  // filling does not move the cursor
  tprint_screen("\x91\x00\x08\xff\x4c-\x1e\x05");
  EXPECT_EQ(chars(8, 0, 6), "----- ");
  tprint_screen("\xff\x4d.\x0e");
  EXPECT_EQ(chars(0, 0, 80), std::string(80, '.'));
  EXPECT_TRUE(attrs(24, 0, 80, 0x0E));
}

TEST_F(ScreenRender, MissingArgumentEndsWithAnError) {
  EXPECT_EQ(tprint_screen("\x91\x00\x00" "ok\x03\xff\xfc" "after"), -1);
  EXPECT_EQ(chars(0, 0, 7), "ok     ");
  EXPECT_EQ(tprint_screen("\x91\x00\x01\xe3\x04\x80", std::int32_t{5}), -1);
  // A field overflow alone is no error on the screen.
  EXPECT_EQ(tprint_screen("\x91\x00\x02\xe3\x02\x80", std::int16_t{123}), 0);
}

TEST_F(ScreenRender, MessagesAlsoGoToTheLog) {
  const std::uint8_t error = 0x9E;
  testing::internal::CaptureStderr();
  EXPECT_EQ(tprint_message("\x91\x03\x16\xffL \x1eL\x10\xff\xfc\x03\xff\xfc", &error,
                           "Can't open output file OUT.LST  Press ANY KEY"),
            0);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "Can't open output file OUT.LST  Press ANY KEY\n");
  EXPECT_EQ(chars(22, 3, 30), "Can't open output file OUT.LST");
  EXPECT_TRUE(attrs(22, 3, 30, 0x9E));
}

}  // namespace
}  // namespace tx
