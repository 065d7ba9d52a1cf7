#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "core/editor.h"
#include "core/text.h"
#include "fake_window.h"

namespace queltan::testing {
namespace {

class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (std::size_t i = 0; i < editor.state.rom_bytes.size(); ++i)
            editor.state.rom_bytes[i] = static_cast<std::uint8_t>(i * 13 + (i >> 9));
        image_before = editor.state.rom_bytes;
        window.on_page_drawn = [this] {
            const std::int32_t offset = editor.state.view_offset;
            ASSERT_GE(offset, 0);
            ASSERT_LE(offset, max_view_offset);
        };
    }

    FakeWindow window;
    Editor editor{window};
    std::array<std::uint8_t, rom_size> image_before{};
};

enum class Control { up, down, next_down, next_move, previous_down, previous_move };

struct StepCase {
    const char* name;
    Control control;
    std::int16_t button;
    std::int32_t from;
    std::int32_t to;
    bool redraws;
};

void press(Editor& editor, Control control, std::int16_t button)
{
    switch (control) {
    case Control::up: editor.cmd_up_chars_Click(); break;
    case Control::down: editor.cmd_down_chars_Click(); break;
    case Control::next_down: editor.cmd_next_page_MouseDown(button, 0, 10, 5); break;
    case Control::next_move: editor.cmd_next_page_MouseMove(button, 0, 10, 5); break;
    case Control::previous_down: editor.cmd_previous_page_MouseDown(button, 0, 10, 5); break;
    case Control::previous_move: editor.cmd_previous_page_MouseMove(button, 0, 10, 5); break;
    }
}

void PrintTo(const StepCase& step, std::ostream* out) { *out << step.name; }

class StepTest : public NavigationTest, public ::testing::WithParamInterface<StepCase> { };

TEST_P(StepTest, MovesTheViewWithinTheImageAndRedraws)
{
    const StepCase& step = GetParam();
    editor.state.view_offset = step.from;
    const int redraws = window.address_redraws;

    press(editor, step.control, step.button);

    EXPECT_EQ(editor.state.view_offset, step.to);
    EXPECT_EQ(window.address_redraws - redraws, step.redraws ? 1 : 0);
    if (step.redraws) {
        EXPECT_EQ(window.address_label, address_text(0x8000 + step.to));
        EXPECT_EQ(window.row_value(0), image_before[step.to]);
    }
    EXPECT_EQ(editor.state.rom_bytes, image_before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StepTest,
    ::testing::Values(StepCase{"UpAtZeroStays", Control::up, 0, 0, 0, true},
                      StepCase{"UpFromTen", Control::up, 0, 10, 9, true},
                      StepCase{"DownAtEndStays", Control::down, 0, 32736, 32736, true},
                      StepCase{"DownFromZero", Control::down, 0, 0, 1, true},
                      StepCase{"NextFromZeroShows8020", Control::next_down, 1, 0, 32, true},
                      StepCase{"NextFrom32700", Control::next_down, 1, 32700, 32732, true},
                      StepCase{"NextFrom32704", Control::next_move, 1, 32704, 32736, true},
                      StepCase{"NextFrom32705", Control::next_down, 1, 32705, 32736, true},
                      StepCase{"NextAtEndStays", Control::next_move, 1, 32736, 32736, true},
                      StepCase{"PreviousFrom33", Control::previous_down, 1, 33, 1, true},
                      StepCase{"PreviousFrom32", Control::previous_move, 1, 32, 0, true},
                      StepCase{"PreviousFrom31", Control::previous_down, 1, 31, 0, true},
                      StepCase{"PreviousAtZeroStays", Control::previous_move, 1, 0, 0, true},
                      StepCase{"NextRightButton", Control::next_down, 2, 100, 100, false},
                      StepCase{"NextMiddleButton", Control::next_down, 4, 100, 100, false},
                      StepCase{"NextLeftAndRightHeld", Control::next_move, 3, 100, 100, false},
                      StepCase{"NextNoButtonHeld", Control::next_move, 0, 100, 100, false},
                      StepCase{"PreviousRightButton", Control::previous_down, 2, 100, 100, false},
                      StepCase{"PreviousLeftAndRightHeld", Control::previous_move, 3, 100, 100, false},
                      StepCase{"PreviousNoButtonHeld", Control::previous_move, 0, 100, 100, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(NavigationTest, PageStepPaintsAndThenLetsTheWindowHandleItsEvents)
{
    editor.cmd_next_page_MouseDown(1, 0, 0, 0);
    EXPECT_EQ(window.paints, 1);
    EXPECT_EQ(window.event_pumps, 1);
    editor.cmd_up_chars_Click(); // a byte step is an ordinary click: no pumping
    EXPECT_EQ(window.event_pumps, 1);
}

TEST_F(NavigationTest, MovesArrivingWhileEventsArePumpedEachGiveOneStepAndPaintWithoutDeeperNesting)
{
    int delivered = 0;
    window.on_process_events = [&] {
        // The window system delivers a burst of moves with the left button held.
        for (; delivered < 1100; ++delivered)
            editor.cmd_next_page_MouseMove(1, 0, 3, 4);
    };
    editor.cmd_next_page_MouseDown(1, 0, 3, 4);

    EXPECT_EQ(delivered, 1100);
    EXPECT_EQ(window.paints, 1101);                       // every step painted, the nested ones too
    EXPECT_EQ(window.event_pumps, 1);                     // only the outermost step handed control back
    EXPECT_EQ(editor.state.view_offset, max_view_offset); // 1101 steps of 32 run into the end
    EXPECT_EQ(window.address_label, "FFE0");

    // Once the burst is over, the next press pumps again.
    window.on_process_events = nullptr;
    editor.cmd_previous_page_MouseDown(1, 0, 3, 4);
    EXPECT_EQ(window.event_pumps, 2);
    EXPECT_EQ(editor.state.view_offset, max_view_offset - 32);
}

struct GotoCase {
    const char* name;
    const char* answer;  // nullptr: the dialog is cancelled
    std::int32_t offset; // -1: refused with "Wrong HEX value"
};

void PrintTo(const GotoCase& test, std::ostream* out) { *out << test.name; }

class GotoTest : public NavigationTest, public ::testing::WithParamInterface<GotoCase> { };

TEST_P(GotoTest, GoesToTheAddressOrRefusesTheAnswer)
{
    const GotoCase& test = GetParam();
    editor.state.view_offset = 500;
    editor.refresh_page();
    if (test.answer)
        window.answers.push_back(test.answer);

    editor.cmd_goto_page_Click();

    ASSERT_EQ(window.prompts.size(), 1u);
    EXPECT_EQ(window.prompts[0].prompt, "Type addr value (in HEX format) to go to");
    EXPECT_EQ(window.prompts[0].title, "Goto Addr");
    EXPECT_EQ(window.prompts[0].default_text, "8000"); // the image's start, not the page on screen
    if (test.offset < 0) {
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_EQ(window.messages[0].text, "Wrong HEX value");
        EXPECT_EQ(window.messages[0].icon, MessageIcon::stop);
        EXPECT_EQ(window.messages[0].title, "Error");
        EXPECT_EQ(editor.state.view_offset, 500);
        EXPECT_EQ(window.address_label, "81F4");
    } else {
        EXPECT_TRUE(window.messages.empty());
        EXPECT_EQ(editor.state.view_offset, test.offset);
        EXPECT_EQ(window.address_label, address_text(0x8000 + test.offset));
    }
    EXPECT_EQ(editor.state.rom_bytes, image_before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GotoTest,
    ::testing::Values(GotoCase{"Default", "8000", 0}, GotoCase{"LowerCase", "9abc", 6844},
                      GotoCase{"UpperCase", "9ABC", 6844}, GotoCase{"TopClampedToLastPage", "FFFF", 32736},
                      GotoCase{"LastFullPage", "ffe0", 32736}, GotoCase{"BelowImageClampedToStart", "0000", 0},
                      GotoCase{"JustBelowImage", "7FFF", 0}, GotoCase{"NonDigitCountsZero", "80g0", 0},
                      GotoCase{"LeadingBlankCountsZero", " 800", 0}, GotoCase{"XCountsZero", "8x10", 16},
                      GotoCase{"NonAsciiLetterIsOneCharacter", "8\u00C910", 16},
                      GotoCase{"EmojiIsOneCharacter", "9\U0001F600bc", 6844 - 0xA00},
                      GotoCase{"ThreeCharacters", "800", -1}, GotoCase{"FiveCharacters", "12345", -1},
                      GotoCase{"TrailingBlankMakesFive", "8000 ", -1}, GotoCase{"Empty", "", -1},
                      GotoCase{"Cancelled", nullptr, -1}, GotoCase{"FourBytesButTwoCharacters", "\u00C9\u00C9", -1}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(NavigationTest, ParseAddrLeavesTheOffsetUnclampedForTheCaller)
{
    editor.parse_addr("0000");
    EXPECT_EQ(editor.state.view_offset, -32768);
    editor.parse_addr("FFFF");
    EXPECT_EQ(editor.state.view_offset, 32767);
}

// Thousands of mixed events against a plain model of where the view is and what the image holds.
TEST_F(NavigationTest, RandomSequenceKeepsTheViewInsideTheImageAndTheImageEqualToTheModel)
{
    std::mt19937 random(20261218);
    auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
    std::int32_t offset = 0;
    std::array<std::uint8_t, rom_size> image = editor.state.rom_bytes;
    editor.refresh_page();

    for (int event = 0; event < 20000; ++event) {
        const std::int16_t button = static_cast<std::int16_t>(pick(8));
        switch (pick(8)) {
        case 0:
            editor.cmd_up_chars_Click();
            offset = std::max(offset - 1, 0);
            break;
        case 1:
            editor.cmd_down_chars_Click();
            offset = std::min(offset + 1, max_view_offset);
            break;
        case 2:
        case 3:
            press(editor, pick(2) ? Control::next_down : Control::next_move, button);
            if (button == 1)
                offset = std::min(offset + 32, max_view_offset);
            break;
        case 4:
            press(editor, pick(2) ? Control::previous_down : Control::previous_move, button);
            if (button == 1)
                offset = std::max(offset - 32, 0);
            break;
        case 5: {
            const int address = pick(65536);
            std::string answer = address_text(address);
            if (pick(2))
                std::transform(answer.begin(), answer.end(), answer.begin(),
                               [](char c) { return static_cast<char>(std::tolower(c)); });
            if (pick(4) == 0)
                answer.resize(static_cast<std::size_t>(pick(4))); // refused, the view stays
            else
                offset = std::clamp(address - 0x8000, 0, max_view_offset);
            window.answers.push_back(answer);
            editor.cmd_goto_page_Click();
            break;
        }
        default: {
            const int box = pick(box_count);
            window.boxes[box] = !window.boxes[box];
            editor.bits_Click(static_cast<std::int16_t>(box));
            image[offset + box / 8] ^= static_cast<std::uint8_t>(0x80 >> (box % 8));
            break;
        }
        }
        ASSERT_EQ(editor.state.view_offset, offset) << "event " << event;
        ASSERT_EQ(editor.state.rom_bytes, image) << "event " << event;
    }
}

} // namespace
} // namespace queltan::testing
