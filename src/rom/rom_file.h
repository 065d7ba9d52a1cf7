#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "rom/editor_state.h"

namespace queltan {

// What went wrong with the ROM file, in words a user can act on.
struct FileError {
    std::string action; // "load" or "save"
    std::string path;
    std::string reason; // the system's own wording, e.g. "No space left on device"

    std::string message() const { return "Could not " + action + " " + path + ": " + reason; }
};

using RomImage = std::span<std::uint8_t, rom_size>;
using ConstRomImage = std::span<const std::uint8_t, rom_size>;

// Opens `path` (creating it, empty, when missing; never truncating) and reads up to rom_size bytes
// from its start into `image`. Bytes the file does not have are left as they are.
std::optional<FileError> load_rom(const char* path, RomImage image);

// Writes all of `image` at the start of `path` (creating it when missing) and flushes it to disk.
// Bytes after the image stay as they were. Nothing is reported as saved unless every step worked.
std::optional<FileError> save_rom(const char* path, ConstRomImage image);

} // namespace queltan
