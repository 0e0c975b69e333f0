/*
 * Checks the text-mode screen layer against an 80 by 25 scoped console. It covers attribute
 * probing at init, clipping at window and screen edges, output directions, control bytes,
 * scrolling and clearing a window, fills, attribute overrides and translation, and cursor moves.
 * The vid_ calls share one state (attribute, fill, direction, window, cursor), which SetUp resets
 * with vid_init. Each test reads the result back cell by cell through con->at(column, row).
 * Positions given to vid_goto and returned by where() are relative to the active window, while
 * con->at and text() take absolute screen positions.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "console/console.h"

namespace tx {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { vid_init(); }

  // Characters of row `row`, columns [from, from + n).
  std::string text(int row, int from, int n) {
    std::string s;
    for (int x = from; x < from + n; ++x) s += static_cast<char>(con->at(x, row).ch);
    return s;
  }
  // Cursor as (column, row) in window coordinates, the order in which vid_where fills its outputs.
  std::pair<int, int> where() {
    uint8_t c = 0, r = 0;
    vid_where(&c, &r);
    return {c, r};
  }
  // Writes a letter per row (A, B, ...) across the first `width` columns of `rows` rows.
  void letter_rows(int rows, int width) {
    for (int y = 0; y < rows; ++y) {
      vid_goto(0, y);
      vid_write_raw(std::string(width, static_cast<char>('A' + y)));
    }
  }

  scoped_console con;
};

// vid_init in SetUp leaves attribute and fill at 0x07, output moving right, the cursor home and
// the full 80 by 25 window.
TEST_F(ScreenTest, InitTakesAttributeOfRowOneAndResetsState) {
  EXPECT_EQ(vid_get_attr(), 0x07);
  EXPECT_EQ(vid_get_fill(), 0x07);
  EXPECT_EQ(vid_get_direction(), dir_right);
  EXPECT_EQ(where(), std::make_pair(0, 0));
  uint8_t r, col, h, w;
  vid_get_window(&r, &col, &h, &w);
  EXPECT_EQ((std::array<int, 4>{r, col, h, w}), (std::array<int, 4>{0, 0, 25, 80}));
}

// A fresh console makes the next vid_init a first call again. It probes the attribute at column 0,
// row 1 and drops the blink bit, so 0x9E becomes 0x1E for both attribute and fill.
TEST_F(ScreenTest, FirstInitTakesAttributeFromColumnZeroRowOneWithoutBlink) {
  scoped_console fresh;
  vid_init();                 // probes the blank screen: 0x07
  vid_goto(0, 1);
  vid_set_attr(0x9E);
  vid_write("x");
  vid_set_direction(dir_down);
  vid_init();                 // not the first call: the attribute is kept, the rest reset
  EXPECT_EQ(vid_get_attr(), 0x9E);
  EXPECT_EQ(vid_get_direction(), dir_right);

  scoped_console second;
  vid_goto(0, 1);
  vid_set_attr(0x9E);
  vid_write("x");             // before the probe: what another program left on the screen
  vid_init();
  EXPECT_EQ(vid_get_attr(), 0x1E);
  EXPECT_EQ(vid_get_fill(), 0x1E);
}

// Writing from column 75 puts five characters in columns 75-79 and drops the rest without
// wrapping, yet the cursor still advances to 85. A cursor outside the window stays hidden until
// vid_goto brings it back in.
TEST_F(ScreenTest, TextIsClippedAtTheWindowEdgeAndTheCursorMovesOn) {
  vid_set_attr(0x1F);
  vid_goto(75, 3);
  vid_puts("0123456789");
  EXPECT_EQ(text(3, 75, 5), "01234");
  EXPECT_EQ(con->at(79, 3), (cell{'4', 0x1F}));
  EXPECT_EQ(text(4, 0, 5), "     ");  // not wrapped
  EXPECT_EQ(where(), std::make_pair(85, 3));
  EXPECT_FALSE(con->cursor_shown());
  vid_goto(10, 3);
  EXPECT_TRUE(con->cursor_shown());
  EXPECT_EQ(con->cursor_column(), 10);
  EXPECT_EQ(con->cursor_row(), 3);
}

// Each direction moves the cursor one cell per character and leaves it one step past the last: for
// dir_left, 40 minus 3 gives column 37.
TEST_F(ScreenTest, OutputDirections) {
  struct {
    uint16_t dir;
    int x, y;           // start
    int dx, dy;         // step of the letters
  } cases[] = {
      {dir_down, 5, 2, 0, 1},
      {dir_left, 40, 7, -1, 0},
      {dir_up, 60, 20, 0, -1},
  };
  for (const auto& t : cases) {
    vid_set_direction(t.dir);
    EXPECT_EQ(vid_get_direction(), t.dir);
    vid_goto(t.x, t.y);
    vid_puts("abc");
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(con->at(t.x + i * t.dx, t.y + i * t.dy).ch, 'a' + i) << t.dir;
    EXPECT_EQ(where(), std::make_pair(t.x + 3 * t.dx, t.y + 3 * t.dy));
  }
}

TEST_F(ScreenTest, ControlBytesAndRawText) {
  vid_goto(0, 0);
  vid_puts("abc\bX\rY");  // BS steps back onto c, CR to column 0
  EXPECT_EQ(text(0, 0, 4), "YbX ");
  vid_goto(0, 1);
  vid_puts("a\x07" "b");
  // The bell rings without taking a column, so 'b' lands in column 1.
  EXPECT_EQ(con->bells(), 1);
  EXPECT_EQ(text(1, 0, 3), "ab ");
  vid_goto(0, 2);
  vid_write(std::string_view("a\0b", 3));  // NUL ends the text
  EXPECT_EQ(text(2, 0, 2), "a ");
  vid_goto(0, 3);
  // Raw writes store CR, LF, BEL and NUL as characters and ring no bell.
  vid_write_raw(std::string_view("\r\n\x07\0", 4));
  EXPECT_EQ(text(3, 0, 4), std::string("\r\n\x07\0", 4));
  EXPECT_EQ(con->bells(), 1);
  vid_goto(5, 4);
  // A lone line feed moves down one row and keeps the column.
  vid_putc('\n');
  EXPECT_EQ(where(), std::make_pair(5, 5));
  vid_goto(5, 4);
  // Tab stops fall on multiples of 8: column 5 goes to 8, and 8 goes on to 16.
  vid_tab();
  EXPECT_EQ(where(), std::make_pair(8, 4));
  vid_tab();
  EXPECT_EQ(where(), std::make_pair(16, 4));
}

// Screen rows 5-8 hold F to I. The line feed on the window's last row scrolls only columns 10-29
// of those rows up by one. Row 5 takes G from row 6, row 8 is blanked with fill 0x0E, and 'z' then
// lands at window column 7, which is screen column 17.
TEST_F(ScreenTest, LineFeedOnLastRowScrollsOnlyTheWindow) {
  letter_rows(25, 80);
  vid_set_fill(0x0E);
  vid_set_window(5, 10, 4, 20);  // rows 5-8, columns 10-29
  vid_use_window();
  vid_goto(7, 3);
  vid_puts("\nz");
  EXPECT_EQ(where(), std::make_pair(8, 3));
  EXPECT_EQ(text(5, 10, 20), std::string(20, 'G'));
  EXPECT_EQ(text(7, 10, 20), std::string(20, 'I'));
  EXPECT_EQ(text(8, 10, 20), "       z            ");
  EXPECT_EQ(con->at(10, 8).attr, 0x0E);
  EXPECT_EQ(text(5, 0, 10), std::string(10, 'F'));  // outside the window: unchanged
  EXPECT_EQ(text(8, 30, 50), std::string(50, 'I'));
  EXPECT_EQ(text(9, 10, 20), std::string(20, 'J'));
  EXPECT_EQ(text(4, 10, 20), std::string(20, 'E'));
}

// The window is 3 columns by 4 rows at the top left. Scrolling down one blanks row 0 and pushes
// DDD out. Scrolling up two from blank, AAA, BBB, CCC then leaves BBB, CCC and two blank rows.
TEST_F(ScreenTest, ScrollingUpAndDown) {
  vid_goto(3, 1);
  vid_write_raw("Q");
  vid_set_window(0, 0, 4, 3);
  vid_use_window();
  letter_rows(4, 3);  // AAA BBB CCC DDD
  vid_scroll_down(1);
  EXPECT_EQ(text(0, 0, 3) + text(1, 0, 3) + text(3, 0, 3), "   AAACCC");
  vid_scroll_up(2);
  EXPECT_EQ(text(0, 0, 3) + text(1, 0, 3) + text(2, 0, 3), "BBBCCC   ");
  EXPECT_EQ(con->at(3, 1).ch, 'Q');  // column 3 is outside the window
  // A count of 0, a count equal to the window height and a count above it all clear the whole
  // window.
  for (int n : {0, 4, 9}) {
    letter_rows(4, 3);
    vid_scroll_up(n);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(text(y, 0, 3), "   ") << n;
  }
}

// The window covers rows 2-4 and columns 4-8. Clearing paints those cells with the fill attribute
// and leaves the cursor at window (3,1), while the cells just outside each edge keep letter_rows'
// text.
TEST_F(ScreenTest, ClearFillsTheWindowAndKeepsTheCursor) {
  letter_rows(25, 80);
  vid_set_fill(0x1E);
  vid_set_window(2, 4, 3, 5);
  vid_use_window();
  vid_goto(3, 1);
  vid_clear();
  EXPECT_EQ(where(), std::make_pair(3, 1));
  EXPECT_EQ(con->at(4, 2), (cell{' ', 0x1E}));
  EXPECT_EQ(con->at(8, 4), (cell{' ', 0x1E}));
  EXPECT_EQ(con->at(9, 4).ch, 'E');
  EXPECT_EQ(con->at(4, 5).ch, 'F');
  EXPECT_EQ(con->at(3, 2).ch, 'C');
}

// Fills stop at column 79: 10 plus 76 would reach 85 but ends at 79, and 3 plus 76 reaches 78
// exactly. A count of 0 writes nothing, which the table marks with first and last of -1.
TEST_F(ScreenTest, FillsAreClippedAtTheRightEdgeAndKeepTheCursor) {
  struct {
    int from, count;
    int first, last;  // columns filled
  } cases[] = {{3, 76, 3, 78}, {10, 76, 10, 79}, {79, 1, 79, 79}, {5, 0, -1, -1}};
  for (const auto& t : cases) {
    vid_clear();
    vid_goto(t.from, 6);
    vid_fill('#', 0x2F, t.count);
    EXPECT_EQ(where(), std::make_pair(t.from, 6));
    for (int x = 0; x < 80; ++x) {
      bool in = x >= t.first && x <= t.last;
      EXPECT_EQ(con->at(x, 6), in ? (cell{'#', 0x2F}) : (cell{' ', 0x07})) << t.from << " " << x;
    }
  }
}

// The window covers columns 10-19 on rows 1-3. The _to_end calls start at the cursor, and the _row
// calls cover the whole window row whatever the cursor column. Blanks use the fill attribute 0x0E,
// and recolour calls change only attributes, leaving characters in place.
TEST_F(ScreenTest, RowFillsBlanksAndRecolouring) {
  vid_set_window(1, 10, 3, 10);  // columns 10-19
  vid_use_window();
  vid_set_fill(0x0E);
  vid_goto(4, 0);
  vid_fill_to_end('-', 0x1B);
  // Starting from window column 4, the dashes cover screen columns 14-19.
  EXPECT_EQ(text(1, 10, 10), "    ------");
  vid_goto(7, 1);
  vid_fill_row('=', 0x1B);
  EXPECT_EQ(text(2, 9, 12), " ========== ");
  vid_goto(2, 1);
  vid_blank(3);
  // vid_blank(3) at window column 2 blanks screen columns 12-14.
  EXPECT_EQ(text(2, 10, 10), "==   =====");
  EXPECT_EQ(con->at(13, 2).attr, 0x0E);
  vid_goto(8, 1);
  vid_blank_to_end();
  // From window column 8 the blanks reach screen columns 18 and 19.
  EXPECT_EQ(text(2, 10, 10), "==   ===  ");
  vid_goto(0, 0);
  vid_blank_row();
  EXPECT_EQ(text(1, 10, 10), "          ");

  vid_goto(2, 1);
  // Two cells from window column 2 are screen columns 12 and 13, so column 14 keeps 0x0E.
  vid_recolor(0x4F, 2);
  EXPECT_EQ(con->at(11, 2), (cell{'=', 0x1B}));
  EXPECT_EQ(con->at(12, 2), (cell{' ', 0x4F}));
  EXPECT_EQ(con->at(13, 2), (cell{' ', 0x4F}));
  EXPECT_EQ(con->at(14, 2), (cell{' ', 0x0E}));
  vid_recolor_row(0x30);
  EXPECT_EQ(con->at(10, 2), (cell{'=', 0x30}));
  EXPECT_EQ(con->at(19, 2), (cell{' ', 0x30}));
  EXPECT_EQ(con->at(20, 2).attr, 0x07);
  vid_recolor_window(0x70);
  EXPECT_EQ(con->at(15, 2), (cell{'=', 0x70}));
  EXPECT_EQ(con->at(10, 3).attr, 0x70);
  // Fills every window cell, while row 4 lies below the window and keeps its blank.
  vid_fill_window('.', 0x17);
  EXPECT_EQ(con->at(19, 3), (cell{'.', 0x17}));
  EXPECT_EQ(con->at(19, 4), (cell{' ', 0x07}));
}

TEST_F(ScreenTest, RepeatWritesRawAndAdvances) {
  vid_goto(2, 0);
  // vid_repeat writes raw, so line feeds become characters and the cursor moves three columns on.
  vid_repeat('\n', 3);
  EXPECT_EQ(text(0, 2, 3), "\n\n\n");
  EXPECT_EQ(where(), std::make_pair(5, 0));
}

TEST_F(ScreenTest, TextAttributeOverridesAndTranslation) {
  vid_set_attr(0x1E);
  // Only the blink and intensity bits are kept as overrides, giving 0x88, and the 0x01 is dropped.
  // The overrides are ORed into written text, so 0x1E becomes 0x9E.
  vid_set_overrides(attr_blink_bit | attr_intensity_bit | 0x01);
  EXPECT_EQ(vid_get_overrides(), 0x88);
  EXPECT_EQ(vid_get_attr(), 0x1E);  // requested value kept
  vid_goto(0, 0);
  vid_puts("a");
  EXPECT_EQ(con->at(0, 0).attr, 0x9E);
  vid_set_fill(0x20);
  vid_blank(1);
  EXPECT_EQ(con->at(1, 0).attr, 0x20);  // no overrides in the fill

  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
  // Translation comes before the overrides. 0x1E maps to 0x07, which ORed with 0x88 gives 0x8F for
  // 'b', while the fill 0x20 maps to 0x70 without overrides.
  table[0x1E] = 0x07;
  table[0x20] = 0x70;
  vid_set_translation(table);
  EXPECT_EQ(vid_get_translation(), table);
  vid_puts("b");
  EXPECT_EQ(con->at(1, 0), (cell{'b', 0x8F}));
  vid_blank(1);
  EXPECT_EQ(con->at(2, 0).attr, 0x70);
  vid_set_overrides(0);
  vid_set_translation(nullptr);
  vid_puts("c");
  EXPECT_EQ(con->at(2, 0).attr, 0x1E);
}

// The foreground takes the low four bits of its argument, so 0x1A gives A. Without
// bright-background mode the background keeps three bits and the blink bit is cleared: 0x9E with
// background 9 becomes 0x1E. With it the background takes four bits, so 0x0C gives 0xCA.
TEST_F(ScreenTest, ForegroundBackgroundAndAttributeToFill) {
  struct {
    bool bright;
    uint8_t start, fg, bg, want;
  } cases[] = {
      {false, 0x17, 0x0C, 0x02, 0x2C},
      {false, 0x97, 0x0E, 0x09, 0x1E},  // background above 7 needs bright-background mode
      {true, 0x17, 0x1A, 0x0C, 0xCA},
  };
  for (const auto& t : cases) {
    vid_set_bright_background(t.bright);
    EXPECT_EQ(vid_get_bright_background(), t.bright);
    vid_set_attr(t.start);
    vid_set_foreground(t.fg);
    vid_set_background(t.bg);
    EXPECT_EQ(vid_get_attr(), t.want) << int(t.start);
  }
  vid_set_attr(0x4E);
  vid_set_overrides(attr_blink_bit);
  // Copies the attribute into the fill and clears the overrides.
  vid_attr_to_fill();
  EXPECT_EQ(vid_get_fill(), 0x4E);
  EXPECT_EQ(vid_get_overrides(), 0);
}

// Setting a window while the full screen is active only stores it, and vid_use_window applies it
// and homes the cursor. While the window is active, vid_set_window takes effect and homes the
// cursor at once.
TEST_F(ScreenTest, FullScreenAndUserWindowSwitch) {
  vid_goto(7, 7);
  vid_set_window(10, 20, 5, 30);  // user window not active: nothing moves
  EXPECT_EQ(where(), std::make_pair(7, 7));
  uint8_t r, c, h, w;
  vid_get_window(&r, &c, &h, &w);
  EXPECT_EQ((std::array<int, 4>{r, c, h, w}), (std::array<int, 4>{0, 0, 25, 80}));
  vid_use_window();
  EXPECT_EQ(where(), std::make_pair(0, 0));
  vid_get_window(&r, &c, &h, &w);
  EXPECT_EQ((std::array<int, 4>{r, c, h, w}), (std::array<int, 4>{10, 20, 5, 30}));
  vid_puts("u");
  EXPECT_EQ(con->at(20, 10).ch, 'u');
  vid_goto(3, 3);
  vid_set_window(1, 2, 3, 4);  // active: takes effect at once
  EXPECT_EQ(where(), std::make_pair(0, 0));
  vid_goto_bottom_right();
  // Bottom right is (width-1, height-1): (3,2) for the 4 by 3 window and (79,24) for the screen.
  EXPECT_EQ(where(), std::make_pair(3, 2));
  vid_use_full_screen();
  EXPECT_EQ(where(), std::make_pair(0, 0));
  vid_goto_bottom_right();
  EXPECT_EQ(where(), std::make_pair(79, 24));
}

TEST_F(ScreenTest, CursorMovesAndVisibility) {
  vid_set_window(4, 4, 10, 20);
  vid_use_window();
  vid_goto(5, 5);
  // vid_move adds to the cursor, so (5,5) plus (2,-1) gives (7,4).
  vid_move(2, -1);
  EXPECT_EQ(where(), std::make_pair(7, 4));
  vid_goto_last_row();
  EXPECT_EQ(where(), std::make_pair(7, 9));
  vid_goto_top_row();
  EXPECT_EQ(where(), std::make_pair(7, 0));
  vid_goto_last_column();
  EXPECT_EQ(where(), std::make_pair(19, 0));
  vid_goto_column(3);
  vid_goto_row(6);
  EXPECT_EQ(where(), std::make_pair(3, 6));
  vid_set_direction(dir_down);
  // vid_step and vid_step_back follow the output direction, which is down here.
  vid_step();
  EXPECT_EQ(where(), std::make_pair(3, 7));
  vid_step_back();
  vid_step_back();
  EXPECT_EQ(where(), std::make_pair(3, 5));
  vid_carriage_return();
  vid_newline();
  // CR returns to column 0 and the newline moves down, taking (3,5) to (0,6).
  EXPECT_EQ(where(), std::make_pair(0, 6));
  vid_goto_top_left();
  EXPECT_EQ(where(), std::make_pair(0, 0));
  // The hardware cursor sits at the absolute position, so window (0,0) is screen (4,4).
  EXPECT_EQ(con->cursor_column(), 4);
  EXPECT_EQ(con->cursor_row(), 4);

  int16_t shown = -1;
  vid_cursor_off();
  vid_cursor_visible(&shown);
  EXPECT_EQ(shown, 0);
  EXPECT_FALSE(con->cursor_shown());
  vid_cursor_on();
  vid_cursor_visible(&shown);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(con->cursor_shown());
  // Row 10 is just below the 10-row window, so the cursor hides even though it is switched on.
  vid_goto(0, 10);  // below the window
  EXPECT_FALSE(con->cursor_shown());
  vid_set_cursor_shape(0x000D);
  EXPECT_EQ(vid_get_cursor_shape(), 0x000D);
}

// Only rows 23-24 and columns 70-79 of this window lie on the screen, and writes beyond them are
// dropped. Window (8,1) therefore puts 'a' and 'b' at screen columns 78-79 of row 24 and nothing
// else.
TEST_F(ScreenTest, WindowBeyondTheScreenIsClipped) {
  vid_set_window(23, 70, 10, 20);  // rows 23-32, columns 70-89
  vid_use_window();
  vid_goto(8, 1);
  vid_puts("abcdef");
  EXPECT_EQ(text(24, 78, 2), "ab");
  vid_goto(0, 5);
  vid_puts("x");  // off the screen: dropped
  vid_clear();
  EXPECT_EQ(con->at(79, 24).ch, ' ');
  // vid_peek outside the screen returns a blank cell with attribute 0x07.
  EXPECT_EQ(vid_peek(80, 0), (cell{' ', 0x07}));
  EXPECT_EQ(vid_peek(-1, 3), (cell{' ', 0x07}));
}

}  // namespace
}  // namespace tx
