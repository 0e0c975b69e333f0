// Box frames: the code page 437 characters drawn around a rectangle. One table serves the
// windows and the panes of the progress screen (console, driver) and the header boxes of
// the listings, so it lies below all of them and draws on nothing.
#pragma once

#include <cstdint>

namespace tx {

// The characters of one frame, in drawing order (clockwise from the top-left corner).
struct box_frame {
  std::uint8_t top_left;
  std::uint8_t top;
  std::uint8_t top_right;
  std::uint8_t right;
  std::uint8_t bottom_right;
  std::uint8_t bottom;
  std::uint8_t bottom_left;
  std::uint8_t left;
};
static_assert(sizeof(box_frame) == 8, "a frame is its eight characters, as a WindowSpec gives them");

inline constexpr box_frame box_single{0xDA, 0xC4, 0xBF, 0xB3, 0xD9, 0xC4, 0xC0, 0xB3};
inline constexpr box_frame box_double{0xC9, 0xCD, 0xBB, 0xBA, 0xBC, 0xCD, 0xC8, 0xBA};
// Double vertical, single horizontal lines.
inline constexpr box_frame box_double_side{0xD6, 0xC4, 0xB7, 0xBA, 0xBD, 0xC4, 0xD3, 0xBA};
// Single vertical, double horizontal lines.
inline constexpr box_frame box_double_top{0xD5, 0xCD, 0xB8, 0xB3, 0xBE, 0xCD, 0xD4, 0xB3};
inline constexpr box_frame box_block{0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB};
// Full blocks with half-block top and bottom sides.
inline constexpr box_frame box_half_block{0xDB, 0xDF, 0xDB, 0xDB, 0xDB, 0xDC, 0xDB, 0xDB};

}  // namespace tx
