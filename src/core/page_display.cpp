#include "core/page_display.h"

#include <cassert>
#include <string>

#include "core/row_glyph.h"
#include "core/text.h"

namespace queltan {

void PageDisplay::show_row(std::int16_t row)
{
    // A copy: a window that reports its own box changes as clicks rewrites the byte while we loop.
    const int value = state_.rom_bytes[state_.view_offset + row];
    // A column is checked when the byte has its weight's bit. With the weights from the largest down,
    // as designed, that is the same as subtracting each weight that still fits; unlike that, it also
    // holds for any other order of the weights, which read_row rebuilds the byte by.
    for (int column = 0; column < row_bits; ++column)
        window_.set_box_checked(row * row_bits + column, (value & state_.bit_weights[column]) != 0);
}

void PageDisplay::read_row(std::int16_t row)
{
    // The same weights show_row went by, so a refresh stores back exactly the byte it showed.
    int weights = 0;
    for (int column = 0; column < row_bits; ++column) {
        if (window_.is_box_checked(row * row_bits + column))
            weights += state_.bit_weights[column];
    }
    const auto value = static_cast<std::uint8_t>(weights);
    state_.rom_bytes[state_.view_offset + row] = value;

    window_.set_row_label(row, row_label(value));
}

void PageDisplay::refresh_page()
{
    assert(state_.view_offset >= 0 && state_.view_offset <= max_view_offset);
    for (std::int16_t row = 0; row < page_rows; ++row) {
        show_row(row);
        read_row(row); // stores back what was just shown, and is what writes the label
    }
    window_.set_address_label(address_text(state_.base_addr + state_.view_offset));
}

void PageDisplay::bits_Click(std::int16_t index)
{
    // The window has flipped the box already.
    read_row(static_cast<std::int16_t>(index / row_bits));
}

std::string PageDisplay::box_name(int index) const
{
    const int row = index / row_bits;
    const int bit = row_bits - 1 - index % row_bits;
    return address_text(state_.base_addr + state_.view_offset + row) + " bit " + std::to_string(bit);
}

} // namespace queltan
