#include "core/editor.h"

#include <cstdio>

namespace queltan {

bool Editor::Form_Load()
{
    const LoadOutcome outcome = rom_file_.load(state.rom_bytes);
    if (outcome.note)
        show_note(*outcome.note);
    if (outcome.error) {
        show_file_error(*outcome.error);
        return false;
    }
    state.base_addr = image_base_addr;
    state.view_offset = 0;
    state.bit_weights = standard_bit_weights;
    page_.refresh_page();
    return true;
}

void Editor::cmd_save_Click()
{
    const auto confirm = [this](const DiskChange& change) {
        return window_.question_box(change.message(), MessageIcon::exclamation, app_title, "Save", "Cancel");
    };
    const SaveOutcome outcome = rom_file_.save(state.rom_bytes, confirm);
    if (outcome.note)
        show_note(*outcome.note);
    if (outcome.error) {
        show_file_error(*outcome.error);
        return;
    }
    if (!outcome.cancelled)
        window_.message_box("Save done!", MessageIcon::exclamation, app_title);
}

void Editor::show_file_error(const FileError& error)
{
    window_.message_box(error.message(), MessageIcon::stop, app_title);
}

void Editor::show_note(const std::string& note)
{
    std::fprintf(stderr, "%s: %s\n", app_title, note.c_str());
    std::fflush(stderr);
}

} // namespace queltan
