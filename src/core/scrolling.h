#pragma once

#include <cstdint>

#include "core/editor_state.h"
#include "core/page_display.h"
#include "core/window_port.h"

namespace queltan {

// "^" and "V" step one byte; "<" and ">" step a page on a left press and on every move while the left
// button alone is held, so dragging on them runs through the image.
class Scrolling {
public:
    Scrolling(EditorState& state, PageDisplay& page, WindowPort& window) : state_(state), page_(page), window_(window)
    { }

    // --- Handlers, by their design names ---

    void cmd_up_chars_Click();
    void cmd_down_chars_Click();

    // Button: the mouse_button codes (window_port.h); only the left button alone steps. Shift and the
    // position are taken as the window reports them and not used.
    void cmd_next_page_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y);
    void cmd_next_page_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y);
    void cmd_previous_page_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y);
    void cmd_previous_page_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y);

private:
    // --- Helpers ---

    // Moves to `new_offset`, draws and paints the page, and lets the window handle its events.
    void page_step(std::int32_t new_offset);

    EditorState& state_;
    PageDisplay& page_;
    WindowPort& window_;
    int running_page_steps_ = 0; // the steps running at once; handling pending events nests one deep
};

} // namespace queltan
