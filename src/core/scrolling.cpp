#include "core/scrolling.h"

namespace queltan {

void Scrolling::cmd_up_chars_Click()
{
    if (state_.view_offset > 0)
        --state_.view_offset;
    page_.refresh_page();
}

void Scrolling::cmd_down_chars_Click()
{
    if (state_.view_offset < max_view_offset)
        ++state_.view_offset;
    page_.refresh_page();
}

void Scrolling::cmd_next_page_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y)
{
    cmd_next_page_MouseMove(Button, Shift, X, Y);
}

void Scrolling::cmd_next_page_MouseMove(std::int16_t Button, std::int16_t, float, float)
{
    if (Button != mouse_button::left)
        return;
    page_step(state_.view_offset > max_view_offset - page_rows ? max_view_offset : state_.view_offset + page_rows);
}

void Scrolling::cmd_previous_page_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y)
{
    cmd_previous_page_MouseMove(Button, Shift, X, Y);
}

void Scrolling::cmd_previous_page_MouseMove(std::int16_t Button, std::int16_t, float, float)
{
    if (Button != mouse_button::left)
        return;
    page_step(state_.view_offset < page_rows ? 0 : state_.view_offset - page_rows);
}

void Scrolling::page_step(std::int32_t new_offset)
{
    ++running_page_steps_;

    state_.view_offset = new_offset;
    page_.refresh_page();
    // Paint now: a step that runs nested inside the outer step's event handling would otherwise not
    // be seen until the whole burst of moves is through.
    window_.paint_now();
    // Only the outermost step hands control to the window system. The moves it delivers run their
    // steps nested one level deep, and those return without handling events themselves, so a long
    // drag cannot pile up handlers on the stack.
    if (running_page_steps_ == 1)
        window_.process_pending_events();

    --running_page_steps_;
}

} // namespace queltan
