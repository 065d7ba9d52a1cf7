#pragma once

// Where every control of the window sits. The design is measured in twips (1/1440 inch) at 15 twips a
// pixel; every twip value passes through pixels() and nowhere else.

namespace queltan::layout {

inline constexpr int twips_per_pixel = 15;

struct TwipRect {
    int left, top, width, height;
};

struct PixelRect {
    int left, top, width, height;
};

constexpr int pixels(int twips) { return twips / twips_per_pixel; }
constexpr PixelRect pixels(TwipRect r) { return {pixels(r.left), pixels(r.top), pixels(r.width), pixels(r.height)}; }

inline constexpr int client_width = 5235;  // 349 px
inline constexpr int client_height = 5265; // 351 px

inline constexpr TwipRect lbl_addr{600, 120, 975, 255};
inline constexpr TwipRect cmd_goto_page{1920, 0, 975, 255};
inline constexpr TwipRect cmd_save{3480, 0, 975, 255};
inline constexpr TwipRect cmd_up_chars{2160, 4440, 975, 255};
inline constexpr TwipRect cmd_down_chars{2160, 4920, 975, 255};
inline constexpr TwipRect cmd_previous_page{600, 4680, 855, 255};
inline constexpr TwipRect cmd_next_page{3720, 4680, 855, 255};

// The grid: two columns of rows (0..15 left, 16..31 right), each of two blocks of eight rows with a
// wider gap between the blocks, so 8 x 8 patterns show as squares.
inline constexpr int rows_per_column = 16;
inline constexpr int rows_per_block = 8;
inline constexpr int row_pitch = 240;
inline constexpr int first_block_top = 360;
inline constexpr int second_block_top = 2400; // 120 twips more than the pitch alone would give
inline constexpr int box_pitch = 240;
inline constexpr int box_size = 255;            // a pixel more than the pitch: neighbours overlap
inline constexpr int left_blocks_left = 600;
inline constexpr int right_blocks_left = 2640;
inline constexpr int left_labels_left = 0;    // left of the left blocks
inline constexpr int right_labels_left = 4560; // right of the right blocks
inline constexpr int label_width = 615;
inline constexpr int label_height = 255;

constexpr int row_top(int row)
{
    const int q = row % rows_per_column;
    return q < rows_per_block ? first_block_top + row_pitch * q : second_block_top + row_pitch * (q - rows_per_block);
}

constexpr bool in_right_column(int row) { return row / rows_per_column == 1; }

constexpr TwipRect box(int row, int column)
{
    const int left = (in_right_column(row) ? right_blocks_left : left_blocks_left) + box_pitch * column;
    return {left, row_top(row), box_size, box_size};
}

constexpr TwipRect row_label(int row)
{
    return {in_right_column(row) ? right_labels_left : left_labels_left, row_top(row), label_width, label_height};
}

} // namespace queltan::layout
