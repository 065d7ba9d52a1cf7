#pragma once

#include "core/editor_state.h"
#include "core/go_to.h"
#include "core/page_display.h"
#include "core/rom_file.h"
#include "core/scrolling.h"
#include "core/window_port.h"

namespace queltan {

// The whole editor behind one window: its state and every handler the window's events run.
class Editor {
public:
    explicit Editor(WindowPort& window)
        : page(state, window), scrolling(state, page, window), go_to(state, page, window), window_(window)
    { }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // --- Handlers, by their design names ---

    // Loads result.rom and draws the first page. Returns false when the file could not be loaded;
    // the user has been told why and the program should end.
    bool Form_Load();
    // Writes the image to result.rom. On failure the user is told why and every edit stays in memory,
    // so Save can be tried again.
    void cmd_save_Click();

    // --- The state and the parts that handle the other events ---

    EditorState state;
    RomFile rom_file{rom_file_name};
    PageDisplay page;
    Scrolling scrolling;
    GoTo go_to;

private:
    // --- Helpers ---

    // The one place a file error reaches the user.
    void show_file_error(const FileError& error);

    WindowPort& window_;
};

} // namespace queltan
