#pragma once

#include <string_view>

#include "core/editor_state.h"
#include "core/page_display.h"
#include "core/window_port.h"

namespace queltan {

// "Goto": asks for a four-digit hex address and shows the page that starts there.
class GoTo {
public:
    GoTo(EditorState& state, PageDisplay& page, WindowPort& window) : state_(state), page_(page), window_(window) { }

    // --- Handlers and procedures, by their design names ---

    void cmd_goto_page_Click();
    // Sets view_offset from a four-character answer, unclamped. Anything that is no hex digit counts 0.
    void parse_addr(std::string_view text);

private:
    EditorState& state_;
    PageDisplay& page_;
    WindowPort& window_;
};

} // namespace queltan
