#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/editor_state.h"
#include "core/go_to.h"
#include "core/page_display.h"
#include "core/rom_file.h"
#include "core/scrolling.h"
#include "core/window_port.h"

namespace queltan {

// The whole editor behind one window: its state and every handler the window's events run. This is
// all a window, a test or a tool uses of the logic; the parts that do the work stay behind it.
class Editor {
public:
    explicit Editor(WindowPort& window)
        : page_(state, window), scrolling_(state, page_, window), go_to_(state, page_, window), window_(window)
    { }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // The design's plain fields: rom_bytes, base_addr, view_offset, bit_weights.
    EditorState state;

    // --- Handlers and procedures, by their design names ---

    // Loads result.rom, first finishing a save that a crash cut off (from the record it left beside
    // the file), and draws the first page. Returns false when the file could not be loaded; the user
    // has been told why and the program should end.
    bool Form_Load();
    // Writes the image to result.rom. When the file changed on disk since the editor last read or
    // wrote it, the user is asked first. On failure, or when the user says no, every edit stays in
    // memory, so Save can be tried again. A save that could not make its record, and so was not
    // guarded against a crash, says so on standard error.
    void cmd_save_Click();

    // A box was flipped by the user; `index` is 0..255.
    void bits_Click(std::int16_t index) { page_.bits_Click(index); }
    void refresh_page() { page_.refresh_page(); }

    void cmd_up_chars_Click() { scrolling_.cmd_up_chars_Click(); }
    void cmd_down_chars_Click() { scrolling_.cmd_down_chars_Click(); }
    // Button: the mouse_button codes (window_port.h).
    void cmd_next_page_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y)
    {
        scrolling_.cmd_next_page_MouseDown(Button, Shift, X, Y);
    }
    void cmd_next_page_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y)
    {
        scrolling_.cmd_next_page_MouseMove(Button, Shift, X, Y);
    }
    void cmd_previous_page_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y)
    {
        scrolling_.cmd_previous_page_MouseDown(Button, Shift, X, Y);
    }
    void cmd_previous_page_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y)
    {
        scrolling_.cmd_previous_page_MouseMove(Button, Shift, X, Y);
    }

    void cmd_goto_page_Click() { go_to_.cmd_goto_page_Click(); }
    void parse_addr(std::string_view text) { go_to_.parse_addr(text); }

    // --- For the window's assistive technology ---

    // What box `index` is called: its byte's address and its bit, e.g. "8020 bit 7".
    std::string box_name(int index) const { return page_.box_name(index); }

private:
    // The one place a file error reaches the user.
    void show_file_error(const FileError& error);
    // The one place a note on the file's save record goes: a line on standard error, for a user who
    // started the program from a terminal. It asks nothing of the user.
    static void show_note(const std::string& note);

    RomFile rom_file_{rom_file_name};
    PageDisplay page_;
    Scrolling scrolling_;
    GoTo go_to_;
    WindowPort& window_;
};

} // namespace queltan
