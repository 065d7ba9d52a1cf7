#include <gtest/gtest.h>

#include "core/editor.h"
#include "core/text.h"
#include "fake_window.h"

namespace queltan::testing {
namespace {

class PageDisplayTest : public ::testing::Test {
protected:
    FakeWindow window;
    Editor editor{window};
    std::array<std::uint8_t, rom_size>& rom = editor.state.rom_bytes;
};

struct LabelCase {
    std::uint8_t byte;
    const char* label;
};

// By the byte alone: a label's own characters, such as the backslash of 5C, would end a line of the
// test list and join two cases into one.
void PrintTo(const LabelCase& test, std::ostream* out) { *out << "byte " << hex_text(test.byte, byte_digits); }

class RowLabel : public PageDisplayTest, public ::testing::WithParamInterface<LabelCase> { };

TEST_P(RowLabel, ShowsHexColonAndGlyph)
{
    rom[5] = GetParam().byte;
    editor.refresh_page();
    EXPECT_EQ(window.row_labels[5], GetParam().label);
    EXPECT_EQ(window.row_value(5), GetParam().byte);
}

INSTANTIATE_TEST_SUITE_P(Table, RowLabel,
                         ::testing::Values(LabelCase{0x00, "00:"}, LabelCase{0xFF, "FF:"}, LabelCase{0x41, "41:A"},
                                           LabelCase{0x0A, "0A:"}, LabelCase{0x1D, "1D:\u00A9"},
                                           LabelCase{0x1E, "1E:t"}, LabelCase{0x1F, "1F:m"}, LabelCase{0x20, "20: "},
                                           LabelCase{0x22, "22:\""}, LabelCase{0x26, "26:\u00C9"},
                                           LabelCase{0x5C, "5C:\\"}, LabelCase{0x7C, "7C:\u00A6"},
                                           LabelCase{0x7E, "7E:~"}, LabelCase{0x7F, "7F:"}, LabelCase{0x1C, "1C:"},
                                           LabelCase{0x81, "81:"}),
                         [](const auto& test) { return "x" + hex_text(test.param.byte, byte_digits); });

TEST_F(PageDisplayTest, BoxesShowMostSignificantBitOnTheLeft)
{
    rom[0] = 0x00;
    rom[1] = 0xFF;
    rom[2] = 0x81;
    editor.refresh_page();
    for (int column = 0; column < 8; ++column) {
        EXPECT_FALSE(window.boxes[0 * 8 + column]) << column;
        EXPECT_TRUE(window.boxes[1 * 8 + column]) << column;
        EXPECT_EQ(window.boxes[2 * 8 + column], column == 0 || column == 7) << column;
    }
}

TEST_F(PageDisplayTest, PageShowsThe32BytesFromViewOffsetAndTheirAddress)
{
    for (int i = 0; i < rom_size; ++i)
        rom[i] = static_cast<std::uint8_t>(i * 3 + 1);
    editor.state.view_offset = max_view_offset;
    editor.refresh_page();
    EXPECT_EQ(window.address_label, "FFE0");
    for (int row = 0; row < page_rows; ++row)
        EXPECT_EQ(window.row_value(row), rom[max_view_offset + row]) << row;
}

TEST_F(PageDisplayTest, ClickStoresTheRebuiltByteAndRelabelsOnlyItsRow)
{
    editor.state.view_offset = 100;
    editor.refresh_page();
    const auto labels_before = window.row_labels;
    const int address_redraws = window.address_redraws;

    window.boxes[203] = true; // the window flips the box, then reports the click
    editor.bits_Click(203);

    EXPECT_EQ(rom[100 + 25], 0x10);
    EXPECT_EQ(window.row_labels[25], "10:");
    for (int row = 0; row < page_rows; ++row) {
        if (row != 25) {
            EXPECT_EQ(window.row_labels[row], labels_before[row]);
        }
    }
    EXPECT_EQ(window.address_redraws, address_redraws);
    for (int i = 0; i < rom_size; ++i) {
        if (i != 125) {
            ASSERT_EQ(rom[i], 0) << i;
        }
    }
}

TEST_F(PageDisplayTest, RefreshingTwiceChangesNothingInTheImage)
{
    for (int i = 0; i < rom_size; ++i)
        rom[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
    const auto before = rom;
    editor.state.view_offset = 4321;
    editor.refresh_page();
    const auto labels = window.row_labels;
    editor.refresh_page();
    EXPECT_EQ(rom, before);
    EXPECT_EQ(window.row_labels, labels);
}

// The bit order lives in bit_weights alone: showing and reading a row go by the same table, so any
// order keeps the image through a refresh and a click.
TEST_F(PageDisplayTest, ReversedBitWeightsKeepTheImageAndMirrorTheRows)
{
    editor.state.bit_weights = {1, 2, 4, 8, 16, 32, 64, 128};
    for (int i = 0; i < rom_size; ++i)
        rom[i] = static_cast<std::uint8_t>(i * 7 + 1);
    rom[0] = 0x01;
    const auto before = rom;

    editor.refresh_page();
    EXPECT_EQ(rom, before);
    EXPECT_TRUE(window.boxes[0]); // 01 now shows in the leftmost column
    EXPECT_EQ(window.row_value(0), 0x80);

    window.boxes[7] = true; // the rightmost column now weighs 128
    editor.bits_Click(7);
    EXPECT_EQ(rom[0], 0x81);
    EXPECT_EQ(window.row_labels[0], "81:");
}

TEST_F(PageDisplayTest, WindowThatReportsItsOwnBoxChangesAsClicksStillEndsRight)
{
    int reported_clicks = 0;
    window.on_box_changed = [&](int box) {
        ++reported_clicks;
        editor.bits_Click(static_cast<std::int16_t>(box));
    };
    for (int i = 0; i < page_rows; ++i)
        rom[i] = static_cast<std::uint8_t>(0x5A ^ (i * 37));
    const auto before = rom;

    editor.refresh_page();

    EXPECT_GT(reported_clicks, 0); // the re-entry really happened
    EXPECT_EQ(rom, before);
    for (int row = 0; row < page_rows; ++row) {
        EXPECT_EQ(window.row_value(row), before[row]) << row;
        EXPECT_EQ(window.row_labels[row].substr(0, 2), hex_text(before[row], byte_digits));
    }
}

} // namespace
} // namespace queltan::testing
