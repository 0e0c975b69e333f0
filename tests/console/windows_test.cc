/*
 * Exercises the window manager through the fixture's console: each test calls vid_init then
 * win_init on a freshly allocated workspace, opens windows from WindowSpec descriptions into
 * caller-owned buffers sized by win_size, and compares screen cells with expected characters and
 * attributes. The tests cover buffer sizes, handle numbering, frames and shadows, output to
 * covered and partly off-screen windows, and what a close restores: both the covered cells and the
 * text state of the window below. They also check that failing calls leave the screen as it was.
 */
#include "console/windows.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen.h"

namespace tx {
namespace {

using screen_copy = std::vector<cell>;

// Memory for a window, aligned as operator new aligns it.
struct window_memory {
  // The buffer is sized by win_size for this spec, and win_close hands the same pointer back, as
  // the handle tests check.
  explicit window_memory(const WindowSpec& ws) : bytes(new uint8_t[win_size(&ws)]) {}
  void* get() { return bytes.get(); }
  std::unique_ptr<uint8_t[]> bytes;
};

class WindowsTest : public ::testing::Test {
 protected:
  // Every test gets a new workspace, so handle numbering starts again at 0x8001 in each one.
  void SetUp() override {
    vid_init();
    win_init(workspace.get());
  }

  // Copies the cells row by row, so cell (x, y) sits at index y * screen_columns + x; comparing
  // two whole copies shows whether a close put every cell back.
  screen_copy snapshot() {
    screen_copy s;
    for (int y = 0; y < screen_rows; ++y)
      for (int x = 0; x < screen_columns; ++x) s.push_back(con->at(x, y));
    return s;
  }
  std::string text(int row, int from, int n) {
    std::string s;
    // Only the character byte of each cell is kept, so the result can be compared with byte
    // strings such as frame characters.
    for (int x = from; x < from + n; ++x) s += static_cast<char>(con->at(x, row).ch);
    return s;
  }
  // Opens the program's main window and writes a recognisable pattern into it.
  int open_main() {
    int h = win_open(&main_window_spec, main_mem.get());
    for (int y = 0; y < screen_rows; ++y) {
      vid_goto(0, y);
      for (int x = 0; x < screen_columns; ++x) {
        // The character and attribute both vary from cell to cell, for example (0, 0) gets 'a' in
        // 0x10 and (1, 0) gets 'h' in 0x11, so a cell that was restored wrongly or shifted shows
        // up in snapshot comparisons.
        vid_set_attr(static_cast<uint8_t>(0x10 + (x + y) % 16));
        vid_write_raw(std::string(1, static_cast<char>('a' + (x * 7 + y) % 26)));
      }
    }
    return h;
  }

  // As the first member it is constructed before the workspace and the window buffers; the tests
  // read cells and cursor state through it.
  scoped_console con;
  std::unique_ptr<uint8_t[]> workspace{new uint8_t[win_workspace_size]};
  window_memory main_mem{main_window_spec};
  window_memory question_mem{question_window_spec};
};

TEST_F(WindowsTest, SizesOfWindows) {
  // The expected sizes are 134 bytes plus two per cell: 80 x 25 gives 134 + 4000, and 200 x 163
  // gives 134 + 65200 = 65334, which still fits in 16 bits. A size beyond that (255 x 255) gives
  // 0, width 255 counts as 254, and width 0 leaves 134.
  EXPECT_EQ(win_size(&main_window_spec), 4134);
  EXPECT_EQ(win_size(&question_window_spec), 374);
  struct {
    uint8_t w, h;
    uint16_t size;
  } cases[] = {{255, 1, 134 + 2 * 254}, {254, 128, 134 + 2 * 254 * 128}, {255, 255, 0},
               {200, 163, 65334}, {0, 9, 134}};
  for (const auto& t : cases) {
    WindowSpec s;
    s.width = t.w;
    s.height = t.h;
    EXPECT_EQ(win_size(&s), t.size) << int(t.w) << "x" << int(t.h);
  }
  EXPECT_EQ(win_size(nullptr), 0);
}

TEST_F(WindowsTest, MainWindowCoversTheScreen) {
  vid_set_fill(0x0E);
  vid_clear();
  int h = win_open(&main_window_spec, main_mem.get());
  // The first window gets 0x8001 and becomes current; its spec fills every cell with spaces in
  // 0x1F and makes 0x1F both the text and the fill attribute.
  EXPECT_EQ(h, 0x8001);
  EXPECT_EQ(win_current(), 0x8001);
  for (const cell& c : snapshot()) EXPECT_EQ(c, (cell{' ', 0x1F}));
  EXPECT_EQ(vid_get_attr(), 0x1F);
  EXPECT_EQ(vid_get_fill(), 0x1F);
  EXPECT_FALSE(con->cursor_shown());  // the window hides the cursor
  // Column 79, row 24 is the last cell, so the window's origin is the screen's.
  vid_goto(79, 24);
  vid_puts("Z");
  EXPECT_EQ(con->at(79, 24), (cell{'Z', 0x1F}));
}

TEST_F(WindowsTest, QuestionWindowFrameShadowAndRestore) {
  int main = open_main();
  screen_copy before = snapshot();
  // Opened over the pattern, so each shadow cell can be compared with the character it darkens.
  int q = win_open(&question_window_spec, question_mem.get());
  EXPECT_EQ(q, 0x8002);

  // Double frame in 0x6E around a 22 x 3 interior at (28, 10).
  EXPECT_EQ(text(9, 27, 24), "\xC9" + std::string(22, '\xCD') + "\xBB");
  EXPECT_EQ(text(13, 27, 24), "\xC8" + std::string(22, '\xCD') + "\xBC");
  for (int y = 10; y <= 12; ++y) {
    EXPECT_EQ(con->at(27, y), (cell{0xBA, 0x6E}));
    EXPECT_EQ(con->at(50, y), (cell{0xBA, 0x6E}));
    EXPECT_EQ(text(y, 28, 22), std::string(22, ' '));
    EXPECT_EQ(con->at(28, y).attr, 0x6E);
  }
  // Shadow: the characters underneath in 0x08, column 51 rows 10-14 and row 14 columns
  // 28-51; the cells just beside it are untouched.
  auto under = [&](int x, int y) { return before[y * screen_columns + x]; };
  for (int y = 10; y <= 14; ++y) EXPECT_EQ(con->at(51, y), (cell{under(51, y).ch, 0x08})) << y;
  for (int x = 28; x <= 51; ++x) EXPECT_EQ(con->at(x, 14), (cell{under(x, 14).ch, 0x08})) << x;
  // These cells lie just beyond each edge of the shadow, proving that it stops exactly there.
  EXPECT_EQ(con->at(51, 9), under(51, 9));
  EXPECT_EQ(con->at(52, 12), under(52, 12));
  EXPECT_EQ(con->at(27, 14), under(27, 14));
  EXPECT_EQ(con->at(28, 15), under(28, 15));

  // The newline moves to interior row 1 (screen row 11), and the three spaces put the text at
  // screen column 28 + 3 = 31 in the window's attribute.
  vid_puts("\n   Terminate? (y/n)");
  EXPECT_EQ(text(11, 28, 22), "   Terminate? (y/n)   ");
  EXPECT_EQ(con->at(31, 11).attr, 0x6E);

  // Closing returns the buffer the window was opened with, puts back every covered cell and makes
  // the window below current again.
  EXPECT_EQ(win_close(q), question_mem.get());
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(win_current(), main);
}

TEST_F(WindowsTest, ClosingRestoresTheStateOfTheWindowBelow) {
  open_main();
  // Text window at row 3, column 5, 10 rows by 40 columns; every piece of text state is then
  // changed, so the close can be checked to restore each one.
  vid_set_window(3, 5, 10, 40);
  vid_use_window();
  vid_set_attr(0x1B);
  vid_set_overrides(attr_blink_bit);
  vid_set_fill(0x1E);
  vid_set_direction(dir_down);
  vid_goto(6, 2);
  vid_cursor_on();
  EXPECT_TRUE(con->cursor_shown());

  int q = win_open(&question_window_spec, question_mem.get());
  // A new window starts with its own attribute, no overrides and rightward direction, whatever the
  // window below had set.
  EXPECT_EQ(vid_get_attr(), 0x6E);
  EXPECT_EQ(vid_get_overrides(), 0);
  EXPECT_EQ(vid_get_direction(), dir_right);
  EXPECT_FALSE(con->cursor_shown());  // the top window's cursor is hidden
  // These changes belong to the question window and must not show in main's state after the close.
  vid_set_attr(0x4F);
  vid_goto(3, 1);
  win_close(q);

  uint8_t col, row, r, c, h, w;
  vid_where(&col, &row);
  vid_get_window(&r, &c, &h, &w);
  EXPECT_EQ((std::array<int, 6>{col, row, r, c, h, w}), (std::array<int, 6>{6, 2, 3, 5, 10, 40}));
  EXPECT_EQ(vid_get_attr(), 0x1B);
  EXPECT_EQ(vid_get_overrides(), attr_blink_bit);
  EXPECT_EQ(vid_get_fill(), 0x1E);
  EXPECT_EQ(vid_get_direction(), dir_down);
  EXPECT_TRUE(con->cursor_shown());
  // The cursor is placed relative to the text window: column 5 + 6 = 11 and row 3 + 2 = 5 on the
  // screen.
  EXPECT_EQ(con->cursor_column(), 11);
  EXPECT_EQ(con->cursor_row(), 5);
}

TEST_F(WindowsTest, OutputToACoveredWindowShowsOnlyWhereUncovered) {
  WindowSpec a;
  a.column = 0, a.row = 0, a.width = 30, a.height = 5, a.attr = 0x17;
  WindowSpec b;
  b.column = 10, b.row = 1, b.width = 10, b.height = 2, b.attr = 0x70;
  window_memory ma(a), mb(b);
  int ha = win_open(&a, ma.get());
  int hb = win_open(&b, mb.get());
  // win_select returns 0 and makes the covered window current, so output goes to a while b stays
  // on top.
  ASSERT_EQ(win_select(ha), 0);
  EXPECT_EQ(win_current(), ha);
  vid_goto(5, 1);
  vid_puts("ABCDEFGHIJKLMNOPQRST");  // columns 5-24 of row 1; 10-19 lie under b
  EXPECT_EQ(text(1, 5, 5), "ABCDE");
  // Cells under b keep b's spaces in 0x70; a keeps its own letters for columns 10-19, and they
  // appear once b is closed.
  EXPECT_EQ(text(1, 10, 10), std::string(10, ' '));
  EXPECT_EQ(con->at(12, 1).attr, 0x70);
  EXPECT_EQ(text(1, 20, 5), "PQRST");
  EXPECT_EQ(con->at(20, 1).attr, 0x17);

  vid_goto(0, 1);
  vid_set_direction(dir_down);
  vid_puts("xyz");  // row 1-3 of column 0: uncovered
  EXPECT_EQ(text(3, 0, 1), "z");

  ASSERT_NE(win_close(hb), nullptr);
  EXPECT_EQ(text(1, 5, 20), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(win_current(), ha);  // closing another window keeps the current one
}

TEST_F(WindowsTest, FrameIsDrawnOnlyOnSidesWithAnInset) {
  static const uint8_t chars[8] = {'1', 't', '2', 'r', '3', 'b', '4', 'l'};
  struct {
    uint8_t top, right, bottom, left;
    std::array<std::string, 3> rows;  // the 5 x 3 window
  } cases[] = {
      {0, 0, 0, 0, {"     ", "     ", "     "}},
      {1, 1, 1, 1, {"1ttt2", "l   r", "4bbb3"}},
      {1, 0, 0, 0, {"ttttt", "     ", "     "}},
      {1, 1, 0, 0, {"tttt2", "    r", "    r"}},
      {0, 0, 1, 1, {"l    ", "l    ", "4bbbb"}},
      {2, 1, 2, 1, {"l   r", "l   r", "l   r"}},  // top and bottom exceed the height
  };
  // The frame characters run clockwise from the top-left corner, alternating corner and side. A
  // corner is drawn only where both of its sides have an inset, as the top-only and top-right
  // cases show.
  for (const auto& t : cases) {
    WindowSpec s;
    s.column = 2, s.row = 2, s.width = 5, s.height = 3, s.attr = 0x1F;
    s.inset_top = t.top, s.inset_right = t.right, s.inset_bottom = t.bottom,
    s.inset_left = t.left;
    s.frame_chars = chars;
    s.frame_attr = 0x1A;
    window_memory m(s);
    int h = win_open(&s, m.get());
    for (int y = 0; y < 3; ++y)
      EXPECT_EQ(text(2 + y, 2, 5), t.rows[y])
          << int(t.top) << int(t.right) << int(t.bottom) << int(t.left) << " row " << y;
    // With a top and a left inset the interior starts at (3, 3); output lands there in the window
    // attribute, while the frame keeps frame_attr.
    if (t.top == 1 && t.left == 1) {
      EXPECT_EQ(con->at(2, 2).attr, 0x1A);
      vid_puts("ab");
      EXPECT_EQ(text(3, 3, 3), "ab ");
      EXPECT_EQ(con->at(3, 3).attr, 0x1F);
    }
    win_close(h);
  }
}

TEST_F(WindowsTest, BuiltInFrameSets) {
  struct {
    uint16_t set;
    uint8_t tl, top, br;
  } cases[] = {{frame_single, 0xDA, 0xC4, 0xD9}, {frame_double, 0xC9, 0xCD, 0xBC},
               {frame_double_side, 0xD6, 0xC4, 0xBD}, {frame_double_top, 0xD5, 0xCD, 0xBE},
               {frame_block, 0xDB, 0xDB, 0xDB}, {frame_half_block, 0xDB, 0xDF, 0xDB},
               {frame_none, ' ', ' ', ' '}};
  for (const auto& t : cases) {
    WindowSpec s;
    s.column = 0, s.row = 0, s.width = 4, s.height = 3, s.attr = 0x07;
    s.inset_top = s.inset_right = s.inset_bottom = s.inset_left = 1;
    s.frame_set = t.set;
    window_memory m(s);
    int h = win_open(&s, m.get());
    // Each set is checked at three positions only: top-left corner, top edge and bottom-right
    // corner. frame_none draws spaces.
    EXPECT_EQ(con->at(0, 0).ch, t.tl) << t.set;
    EXPECT_EQ(con->at(1, 0).ch, t.top) << t.set;
    EXPECT_EQ(con->at(3, 2).ch, t.br) << t.set;
    win_close(h);
  }
}

TEST_F(WindowsTest, ShadowCharactersAndAttributes) {
  static const uint8_t pattern[9] = {'a', 'b', 'c', 'd', 0xFE, 'f', 'g', 'h', 0xFF};
  struct {
    const uint8_t* chars;
    uint16_t set;
    uint8_t flags, attr;
    std::array<std::string, 4> rows;  // rows 1-4, columns 1-4 (window 3 x 2 at 0,0; offset 1,1)
    uint8_t shadow_cell_attr;           // attribute of the shadow cell (3, 2)
  } cases[] = {
      {nullptr, shadow_transparent, 0, 0x08, {"  ..", "....", "....", "...."}, 0x08},
      {nullptr, shadow_transparent, 0, 0xF4, {"  ..", "....", "....", "...."}, 0x24},
      {nullptr, shadow_transparent, 0, 0xFE, {"  ..", "....", "....", "...."}, 0x27},
      {nullptr, shadow_transparent, shadow_flag_off, 0x08, {"  ..", "....", "....", "...."}, 0x27},
      {nullptr, shadow_none, 0, 0x08, {"  ..", "....", "....", "...."}, 0x27},
      {pattern, 0, 0, 0x30, {"  c.", "gh..", "....", "...."}, 0x30},
      {pattern, 0, shadow_flag_wider | shadow_flag_taller, 0x30,
       {"  bc", "d..f", "ghh.", "...."}, 0x30},
      {nullptr, shadow_block, 0, 0x38,
       {"  \xDC.", "\xDB\xDF\xDF.", "\xDF\xDB\xDB.", "...."}, 0x28},
  };
  // Each case opens its own background under the shadowed window and closes both, so every case
  // starts from the same dots.
  for (const auto& t : cases) {
    // Background: dots in 0x27 over rows 1-4, columns 1-4.
    WindowSpec base;
    base.column = 0, base.row = 0, base.width = 10, base.height = 6, base.attr = 0x27;
    window_memory mbase(base);
    int hb = win_open(&base, mbase.get());
    for (int y = 1; y <= 4; ++y) {
      vid_goto(1, y);
      vid_puts("....");
    }
    WindowSpec s;
    s.column = 0, s.row = 0, s.width = 3, s.height = 2, s.attr = 0x70;
    // The shadow is offset one column right and one row down from the 3 x 2 window, so it covers
    // column 3 of rows 1-2 and columns 1-3 of row 2; cell (3, 2) is in both parts.
    s.shadow_column = 1, s.shadow_row = 1;
    s.shadow_chars = t.chars;
    s.shadow_set = t.set;
    s.shadow_flags = t.flags;
    s.shadow_attr = t.attr;
    window_memory m(s);
    int h = win_open(&s, m.get());
    for (int y = 0; y < 4; ++y) EXPECT_EQ(text(1 + y, 1, 4), t.rows[y]) << int(t.attr) << " row " << y;
    // Over background 0x27, a transparent shadow in 0x08 gives 0x08, 0xF4 gives 0x24 and 0xFE
    // leaves 0x27; shadow_flag_off and shadow_none also leave 0x27.
    EXPECT_EQ(con->at(3, 2).attr, t.shadow_cell_attr) << int(t.attr);
    win_close(h);
    win_close(hb);
  }
}

TEST_F(WindowsTest, FailuresChangeNothing) {
  {
    // A console with vid_init but no win_init: opening and closing fail, and win_current gives -1.
    scoped_console fresh;
    vid_init();
    EXPECT_EQ(win_open(&main_window_spec, main_mem.get()), -1);  // manager not started
    EXPECT_EQ(win_close(0x8001), nullptr);
    EXPECT_EQ(win_current(), -1);
  }
  open_main();
  screen_copy before = snapshot();
  // Each of these must fail: the desktop, a handle that was never opened, a number outside the
  // handle range, a null spec and null memory. The screen must stay exactly as it was.
  EXPECT_EQ(win_close(win_desktop), nullptr);
  EXPECT_EQ(win_close(0x8002), nullptr);
  EXPECT_EQ(win_close(42), nullptr);
  EXPECT_EQ(win_select(0x8005), -1);
  EXPECT_EQ(win_open(nullptr, question_mem.get()), -1);
  EXPECT_EQ(win_open(&question_window_spec, nullptr), -1);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowsTest, HandlesAreTheLowestFreeNumbers) {
  WindowSpec s;
  s.width = 1, s.height = 1, s.attr = 0x07;
  std::vector<window_memory> mem;
  // 4096 buffers for the 4095 possible handles, 0x8001 to 0x8FFF; the last buffer shows that one
  // more open fails.
  for (int i = 0; i < 4096; ++i) mem.emplace_back(s);
  for (int i = 0; i < 4095; ++i) ASSERT_EQ(win_open(&s, mem[i].get()), 0x8001 + i);
  EXPECT_EQ(win_open(&s, mem[4095].get()), -1);  // all 4095 handles in use
  // After 0x8003 and 0x8002 are freed, the next open takes 0x8002, the lowest free number.
  EXPECT_EQ(win_close(0x8003), mem[2].get());
  EXPECT_EQ(win_close(0x8002), mem[1].get());
  EXPECT_EQ(win_open(&s, mem[4095].get()), 0x8002);
}

TEST_F(WindowsTest, WindowPartlyOffTheScreen) {
  open_main();
  screen_copy before = snapshot();
  WindowSpec s;
  // Spans columns -3 to 4 and rows 22 to 26, so the left frame column and the last two rows,
  // including the bottom frame, lie off the 25-row screen.
  s.column = -3, s.row = 22, s.width = 8, s.height = 5, s.attr = 0x4F;
  s.inset_top = s.inset_right = s.inset_bottom = s.inset_left = 1;
  s.frame_set = frame_single;
  window_memory m(s);
  int h = win_open(&s, m.get());
  ASSERT_GT(h, 0);
  // Row 22 shows the top edge on columns 0-3 and the top-right corner at column 4; column 5 is
  // left as it was.
  EXPECT_EQ(text(22, 0, 6), std::string(4, '\xC4') + "\xBF" + text(22, 5, 1));
  EXPECT_EQ(con->at(4, 23), (cell{0xB3, 0x4F}));
  vid_goto(0, 1);
  vid_puts("pqrstuvw");  // interior columns -2..3 of row 24; the off-screen part is kept
  // Interior column 0 is screen column -2, so p and q fall off the screen, r to u land on columns
  // 0-3, and the right frame at column 4 stays.
  EXPECT_EQ(text(24, 0, 4), "rstu");
  EXPECT_EQ(con->at(4, 24).ch, 0xB3);
  win_close(h);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowsTest, DesktopBackgroundShowsWhereNoWindowIs) {
  vid_set_fill(0x0E);
  vid_clear();
  WindowSpec s;
  s.column = 5, s.row = 5, s.width = 4, s.height = 2, s.attr = 0x70;
  window_memory m(s);
  int h = win_open(&s, m.get());
  win_close(h);
  // Rows the window covered are rebuilt from the desktop: spaces in the fill attribute
  // current at win_init.
  EXPECT_EQ(con->at(6, 5), (cell{' ', 0x07}));
  EXPECT_EQ(con->at(6, 4), (cell{' ', 0x0E}));
  EXPECT_EQ(win_current(), win_desktop);
}

}  // namespace
}  // namespace tx
