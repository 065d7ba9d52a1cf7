#pragma once

#include <QRect>
#include <QSize>

// Where every control of the window sits, in pixels, by the controls' names. The design is measured
// in twips (1/1440 inch) at 15 twips a pixel; every twip value stays in this file and passes through
// pixels() and nowhere else.
namespace queltan::layout {
namespace twips {

inline constexpr int per_pixel = 15;

struct Rect {
    int left, top, width, height;
};

inline constexpr int client_width = 5235;  // 349 px
inline constexpr int client_height = 5265; // 351 px

inline constexpr Rect lbl_addr{600, 120, 975, 255};
inline constexpr Rect cmd_goto_page{1920, 0, 975, 255};
inline constexpr Rect cmd_save{3480, 0, 975, 255};
inline constexpr Rect cmd_up_chars{2160, 4440, 975, 255};
inline constexpr Rect cmd_down_chars{2160, 4920, 975, 255};
inline constexpr Rect cmd_previous_page{600, 4680, 855, 255};
inline constexpr Rect cmd_next_page{3720, 4680, 855, 255};

// The grid: two columns of rows (0..15 left, 16..31 right), each of two blocks of eight rows with a
// wider gap between the blocks, so 8 x 8 patterns show as squares.
inline constexpr int rows_per_column = 16;
inline constexpr int rows_per_block = 8;
inline constexpr int row_pitch = 240;
inline constexpr int first_block_top = 360;
inline constexpr int second_block_top = 2400; // 120 twips more than the pitch alone would give
inline constexpr int box_pitch = 240;
inline constexpr int box_size = 255; // a pixel more than the pitch: neighbours overlap
inline constexpr int left_blocks_left = 600;
inline constexpr int right_blocks_left = 2640;
inline constexpr int left_labels_left = 0;     // left of the left blocks
inline constexpr int right_labels_left = 4560; // right of the right blocks
inline constexpr int label_width = 615;
inline constexpr int label_height = 255;

constexpr int row_top(int row)
{
    const int q = row % rows_per_column;
    return q < rows_per_block ? first_block_top + row_pitch * q : second_block_top + row_pitch * (q - rows_per_block);
}

constexpr bool in_right_column(int row) { return row / rows_per_column == 1; }

constexpr Rect bits(int row, int column)
{
    const int left = (in_right_column(row) ? right_blocks_left : left_blocks_left) + box_pitch * column;
    return {left, row_top(row), box_size, box_size};
}

constexpr Rect chars(int row)
{
    return {in_right_column(row) ? right_labels_left : left_labels_left, row_top(row), label_width, label_height};
}

} // namespace twips

constexpr int pixels(int twips) { return twips / twips::per_pixel; }
constexpr QRect pixels(twips::Rect r) { return {pixels(r.left), pixels(r.top), pixels(r.width), pixels(r.height)}; }

// The window's client area.
constexpr QSize client() { return {pixels(twips::client_width), pixels(twips::client_height)}; }

// Box bits(index): row index / 8, column index % 8.
constexpr QRect bits(int index) { return pixels(twips::bits(index / 8, index % 8)); }
// Row label chars(row).
constexpr QRect chars(int row) { return pixels(twips::chars(row)); }

constexpr QRect lbl_addr() { return pixels(twips::lbl_addr); }
constexpr QRect cmd_goto_page() { return pixels(twips::cmd_goto_page); }
constexpr QRect cmd_save() { return pixels(twips::cmd_save); }
constexpr QRect cmd_up_chars() { return pixels(twips::cmd_up_chars); }
constexpr QRect cmd_down_chars() { return pixels(twips::cmd_down_chars); }
constexpr QRect cmd_previous_page() { return pixels(twips::cmd_previous_page); }
constexpr QRect cmd_next_page() { return pixels(twips::cmd_next_page); }

} // namespace queltan::layout
