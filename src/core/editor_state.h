#pragma once

#include <array>
#include <cstdint>

namespace queltan {

inline constexpr std::int32_t rom_size = 32768;        // bytes of the image that are read and written
inline constexpr std::int32_t image_base_addr = 32768; // 8000 hex, the address of the first byte
inline constexpr std::int32_t page_rows = 32;          // one byte a row
inline constexpr std::int32_t row_bits = 8;            // one check box a bit
inline constexpr std::int32_t box_count = page_rows * row_bits;
inline constexpr std::int32_t max_view_offset = rom_size - page_rows; // row 31 shows the last byte

// The bit order, in one place: the weight of the bit each column shows, column 0 the most significant.
// The page shows and reads rows through the state's copy, bit_weights, filled from this at start-up.
inline constexpr std::array<std::uint8_t, row_bits> standard_bit_weights{128, 64, 32, 16, 8, 4, 2, 1};

inline constexpr const char* rom_file_name = "result.rom"; // always in the current directory
inline constexpr const char* app_title = "queltan";

// Everything the editor knows. Whenever a page is drawn, 0 <= view_offset <= max_view_offset.
struct EditorState {
    std::array<std::uint8_t, rom_size> rom_bytes{};
    std::int32_t base_addr = image_base_addr;
    std::int32_t view_offset = 0;
    std::array<std::uint8_t, row_bits> bit_weights = standard_bit_weights;
};

} // namespace queltan
