#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/editor_state.h"

namespace queltan {

// What went wrong with the ROM file, in words a user can act on.
struct FileError {
    enum class Action { load, save };

    Action action;
    std::string path;   // absolute, as far as the working folder can be named
    std::string reason; // the system's own wording, e.g. "No space left on device"

    std::string message() const
    {
        return std::string("Could not ") + (action == Action::load ? "load " : "save ") + path + ": " + reason;
    }
};

using RomImage = std::span<std::uint8_t, rom_size>;
using ConstRomImage = std::span<const std::uint8_t, rom_size>;

// The image file, by a name relative to the folder the editor started in. It is opened afresh for
// each load and save and never held open in between.
class RomFile {
public:
    explicit RomFile(std::string name) : name_(std::move(name)) { }

    // Opens the file (creating it, empty, when missing; never truncating) and reads up to rom_size
    // bytes from its start into `image`. Bytes the file does not have are left as they are. Anything
    // that could make the read wait for ever (a pipe, a socket, a terminal) is refused.
    std::optional<FileError> load(RomImage image);

    // Writes all of `image` at the start of the file (creating it when missing) and makes it durable;
    // bytes after the image stay as they were. All or nothing: on failure the file holds what it held
    // before, in bytes and in length, as far as the system lets a file be rewritten in place.
    std::optional<FileError> save(ConstRomImage image);

private:
    std::string path_for_save() const;

    std::string name_;
    std::string start_folder_;     // absolute; saves go there if the working folder is deleted
    bool folder_unsynced_ = false; // load created the file, and its folder entry is not yet durable
};

} // namespace queltan
