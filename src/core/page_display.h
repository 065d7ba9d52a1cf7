#pragma once

#include <cstdint>
#include <string>

#include "core/editor_state.h"
#include "core/window_port.h"

namespace queltan {

// The 32 bytes from view_offset on, as check boxes and row labels. The boxes are both the display and
// the editing surface: every change of a box goes back into the image through bits_Click.
class PageDisplay {
public:
    PageDisplay(EditorState& state, WindowPort& window) : state_(state), window_(window) { }

    // --- Handlers and procedures, by their design names ---

    // Sets the eight boxes of `row` from the image.
    void show_row(std::int16_t row);
    // Rebuilds the byte of `row` from its boxes, stores it in the image and relabels the row.
    void read_row(std::int16_t row);
    // Draws the whole page and the address label.
    void refresh_page();
    // A box was flipped by the user; `index` is 0..255.
    void bits_Click(std::int16_t index);

    // --- For the window ---

    // What assistive technology calls box `index`: its byte's address and its bit, e.g. "8020 bit 7".
    std::string box_name(int index) const;

private:
    EditorState& state_;
    WindowPort& window_;
};

} // namespace queltan
