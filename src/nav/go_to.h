#pragma once

#include <string_view>

#include "rom/editor_state.h"
#include "view/page_display.h"
#include "view/window_port.h"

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
