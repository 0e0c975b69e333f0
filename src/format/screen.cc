// The screen renderer and the message path: pieces and screen codes go to the console's
// text screen (the vid_ operations); a message's text also goes to the message log.
#include <algorithm>

#include "console/screen.h"
#include "format/codes.h"
#include "format/engine.h"
#include "format/format.h"
#include "format/screen_log.h"
#include "platform/msg_log.h"

namespace tx {
namespace format_detail {

namespace {

// Performs a code of the alternate table.
void act_on_alt_code(const screen_op& op) {
  const std::uint8_t* p = op.param;
  switch (op.code) {
    case FC_RECOLOREND: vid_recolor_to_end(p[0]); break;
    case FC_RECOLORROW: vid_recolor_row(p[0]); break;
    case FC_RECOLORN: vid_recolor(p[0], p[1]); break;
    case FC_RECOLORWIN: vid_recolor_window(p[0]); break;
    case FC_FILLROW: vid_fill_to_end(p[0], p[1]); break;
    case FC_FILLWHOLEROW: vid_fill_row(p[0], p[1]); break;
    case FC_FILLN: vid_fill(p[0], p[1], p[2]); break;
    case FC_FILLWIN: vid_fill_window(p[0], p[1]); break;
    default: break;
  }
}

// FC_CENTRE and FC_RIGHTALIGN: forward by half or all of the room the text leaves in its
// field, then the text, raw.
void write_aligned(const screen_op& op) {
  const int room = std::max(0, static_cast<int>(op.param[0]) - static_cast<int>(op.text.size()));
  const int skip = op.code == FC_CENTRE ? room / 2 : room;
  for (int i = 0; i < skip; ++i) vid_step();
  vid_write_raw(op.text);
}

// Performs a screen code that moves the cursor or changes the output direction; false
// when the code is none of those.
bool act_on_cursor_code(const screen_op& op) {
  const std::uint8_t* p = op.param;
  switch (op.code) {
    case FC_BACKSTEP: vid_step_back(); break;
    case FC_TAB: vid_tab(); break;
    case FC_LINEFEED: vid_newline(); break;
    case FC_NEWLINE:
      vid_carriage_return();
      vid_newline();
      break;
    case FC_CR:
    case FC_FIRSTCOLUMN: vid_carriage_return(); break;
    case FC_STEP: vid_step(); break;
    case FC_UP: vid_move(0, -1); break;
    case FC_RIGHT: vid_move(1, 0); break;
    case FC_LEFT: vid_move(-1, 0); break;
    case FC_DOWN: vid_move(0, 1); break;
    case FC_DIRDOWN: vid_set_direction(dir_down); break;
    case FC_DIRLEFT: vid_set_direction(dir_left); break;
    case FC_DIRRIGHT: vid_set_direction(dir_right); break;
    case FC_DIRUP: vid_set_direction(dir_up); break;
    case FC_LASTROW: vid_goto_last_row(); break;
    case FC_BOTTOMRIGHT: vid_goto_bottom_right(); break;
    case FC_TOPLEFT: vid_goto_top_left(); break;
    case FC_LASTCOLUMN: vid_goto_last_column(); break;
    case FC_TOPROW: vid_goto_top_row(); break;
    case FC_COLUMN: vid_goto_column(p[0]); break;
    case FC_ROW: vid_goto_row(p[0]); break;
    case FC_GOTO: vid_goto(p[0], p[1]); break;
    case FC_MOVE: vid_move(static_cast<std::int8_t>(p[0]), static_cast<std::int8_t>(p[1])); break;
    default: return false;
  }
  return true;
}

}  // namespace

void act_on_screen(const screen_op& op) {
  if (op.alt) return act_on_alt_code(op);
  if (act_on_cursor_code(op)) return;
  const std::uint8_t* p = op.param;
  switch (op.code) {
    case FC_BELL: vid_bell(); break;
    case FC_FORMFEED:
    case FC_CLEAR: vid_clear(); break;
    case FC_ATTR: vid_set_attr(p[0]); break;
    case FC_BACKGROUND: vid_set_background(p[0]); break;
    case FC_FOREGROUND: vid_set_foreground(p[0]); break;
    case FC_FILLATTR: vid_set_fill(p[0]); break;
    case FC_BLANKEND: vid_blank_to_end(); break;
    case FC_BLANKROW: vid_blank_row(); break;
    case FC_BLANKN: vid_blank(p[0]); break;
    case FC_CURSORON: vid_cursor_on(); break;
    case FC_CURSOROFF: vid_cursor_off(); break;
    case FC_CHARRUN: vid_repeat(p[0], p[1]); break;
    case FC_CENTRE:
    case FC_RIGHTALIGN: write_aligned(op); break;
    case FC_WINDOW: vid_set_window(p[1], p[0], p[3], p[2]); break;
    case FC_USERWINDOW: vid_use_window(); break;
    case FC_FULLSCREEN: vid_use_full_screen(); break;
    case FC_ATTRTOFILL: vid_attr_to_fill(); break;
    default: break;
  }
}

}  // namespace format_detail

namespace {

// Pieces and screen codes onto the console's screen.
class screen_sink final : public format_detail::sink {
 public:
  void text(std::string_view piece) override { vid_write(piece); }
  void raw(std::string_view piece) override { vid_write_raw(piece); }
  void screen(const format_detail::screen_op& op) override { format_detail::act_on_screen(op); }
};

// The screen and the log line at once, so that the arguments are taken once. With an end
// column, what would reach that column of the screen or beyond is left off the screen (the
// log keeps it).
class message_sink final : public format_detail::sink {
 public:
  explicit message_sink(int end_column = -1) : end_column_(end_column) {}
  void text(std::string_view piece) override {
    screen_.text(on_screen(piece));
    log_.text(piece);
  }
  void raw(std::string_view piece) override {
    screen_.raw(on_screen(piece));
    log_.raw(piece);
  }
  void screen(const format_detail::screen_op& op) override {
    screen_.screen(op);
    log_.screen(op);
  }
  std::string_view line() const { return log_.line(); }

 private:
  // The part of a piece that ends before the end column, counted from the cursor.
  std::string_view on_screen(std::string_view piece) const {
    if (end_column_ < 0) return piece;
    std::uint8_t column = 0, row = 0;
    vid_where(&column, &row);
    const int room = std::max(0, end_column_ - static_cast<int>(column));
    return piece.substr(0, std::min(piece.size(), static_cast<std::size_t>(room)));
  }

  int end_column_;
  screen_sink screen_;
  format_detail::screen_log_sink log_;
};

}  // namespace

int tprint_screen(const char* tmpl, fmt_args args) {
  screen_sink out;
  const auto result = format_detail::render(format_detail::renderer_kind::screen, out,
                                            format_detail::unbounded(tmpl), args, false);
  return (result.status & format_detail::status_bad_args) ? -1 : 0;
}

namespace {

int render_message(const char* tmpl, fmt_args args, int end_column) {
  message_sink out(end_column);
  const auto result = format_detail::render(format_detail::renderer_kind::screen, out,
                                            format_detail::unbounded(tmpl), args, false);
  msg_log(out.line());
  return (result.status & format_detail::status_bad_args) ? -1 : 0;
}

}  // namespace

int tprint_message(const char* tmpl, fmt_args args) { return render_message(tmpl, args, -1); }

int tprint_message_until(int end_column, const char* tmpl, fmt_args args) {
  return render_message(tmpl, args, end_column);
}

}  // namespace tx
