// The screen renderer and the message path: pieces and screen codes go to the console's
// text screen (the vid_ operations); a message's text also goes to the message log.
#include <algorithm>

#include "console/screen.h"
#include "format/engine.h"
#include "format/format.h"
#include "format/screen_log.h"
#include "format/status.h"
#include "platform/msg_log.h"

namespace tx {
namespace format_detail {

void act_on_screen(const screen_op& op) {
  const std::uint8_t* p = op.param;
  if (op.alt) {
    switch (op.code) {
      case 0x40: vid_recolor_to_end(p[0]); break;
      case 0x41: vid_recolor_row(p[0]); break;
      case 0x42: vid_recolor(p[0], p[1]); break;
      case 0x43: vid_recolor_window(p[0]); break;
      case 0x4A: vid_fill_to_end(p[0], p[1]); break;  // FC_FILLROW
      case 0x4B: vid_fill_row(p[0], p[1]); break;
      case 0x4C: vid_fill(p[0], p[1], p[2]); break;   // FC_FILLN
      case 0x4D: vid_fill_window(p[0], p[1]); break;  // FC_FILLWIN
      default: break;
    }
    return;
  }
  switch (op.code) {
    case 0x07: vid_bell(); break;
    case 0x08: vid_step_back(); break;
    case 0x09: vid_tab(); break;
    case 0x0A: vid_newline(); break;
    case 0x0B:
      vid_carriage_return();
      vid_newline();
      break;
    case 0x0C:
    case 0x80: vid_clear(); break;
    case 0x0D:
    case 0x8C: vid_carriage_return(); break;
    case 0x10: vid_set_attr(p[0]); break;  // FC_ATTR
    case 0x13: vid_set_background(p[0]); break;
    case 0x88: vid_set_foreground(p[0]); break;
    case 0x83: vid_set_fill(p[0]); break;
    case 0x16: vid_step(); break;
    case 0x17: vid_move(0, -1); break;
    case 0x18: vid_move(1, 0); break;
    case 0x19: vid_move(-1, 0); break;
    case 0x1A: vid_move(0, 1); break;
    case 0x1D: vid_blank_to_end(); break;
    case 0x1E: vid_blank_row(); break;
    case 0x1F: vid_blank(p[0]); break;
    case 0x81: vid_cursor_on(); break;
    case 0x82: vid_cursor_off(); break;
    case 0x84: vid_set_direction(dir_down); break;
    case 0x85: vid_set_direction(dir_left); break;
    case 0x86: vid_set_direction(dir_right); break;
    case 0x87: vid_set_direction(dir_up); break;
    case 0x89: vid_goto_last_row(); break;  // FC_LASTROW
    case 0x8A: vid_goto_bottom_right(); break;
    case 0x8B: vid_goto_top_left(); break;
    case 0x8D: vid_goto_last_column(); break;
    case 0x8E: vid_goto_top_row(); break;
    case 0x8F: vid_goto_column(p[0]); break;  // FC_COLUMN
    case 0x90: vid_goto_row(p[0]); break;
    case 0x91: vid_goto(p[0], p[1]); break;  // FC_GOTO
    case 0x92: vid_repeat(p[0], p[1]); break;
    case 0x93:
    case 0x94: {
      // Forward by half (0x93) or all (0x94) of the room the text leaves in its field.
      const int room = std::max(0, static_cast<int>(p[0]) - static_cast<int>(op.text.size()));
      const int skip = op.code == 0x93 ? room / 2 : room;
      for (int i = 0; i < skip; ++i) vid_step();
      vid_write_raw(op.text);
      break;
    }
    case 0x95: vid_set_window(p[1], p[0], p[3], p[2]); break;
    case 0x96: vid_use_window(); break;
    case 0x97: vid_use_full_screen(); break;
    case 0x98: vid_move(static_cast<std::int8_t>(p[0]), static_cast<std::int8_t>(p[1])); break;
    case 0x99: vid_attr_to_fill(); break;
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

int tprint_status(const char* tmpl, fmt_args args) {
  return render_message(tmpl, args, status_end_column);
}

}  // namespace tx
