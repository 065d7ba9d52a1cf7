#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/editor_state.h"

namespace queltan {

// What went wrong with the ROM file, in words a user can act on.
struct FileError {
    enum class Action { load, create, save }; // create: the load found no file and could not make one

    Action action;
    std::string path;   // absolute, as far as the working folder can be named
    std::string reason; // the system's own wording, e.g. "No space left on device"

    std::string message() const
    {
        const char* verb = action == Action::load ? "load " : action == Action::create ? "create " : "save ";
        return std::string("Could not ") + verb + path + ": " + reason;
    }
};

using RomImage = std::span<std::uint8_t, rom_size>;
using ConstRomImage = std::span<const std::uint8_t, rom_size>;

// What a save found on disk that this program did not put there. It is asked about before the save
// writes over it.
struct DiskChange {
    enum class Kind {
        changed,  // other bytes or another length
        removed,  // no file of that name any more
        replaced, // another file under the name
        unknown,  // what the file holds is not known: a save failed part way and could not put it back
    };

    Kind kind;
    std::string path; // as in FileError
    bool since_save;  // the program last saved the file; else it last read it

    std::string message() const;
};

// Asked when a save finds a change on disk; true lets the save write over it.
using ConfirmOverwrite = std::function<bool(const DiskChange&)>;

// What a save came to: written, held back by the answer to the question, or failed; and a line for
// standard error when the save could not be guarded against a crash by its record.
struct SaveOutcome {
    bool cancelled = false;
    std::optional<FileError> error;
    std::optional<std::string> note;
};

// What a load came to, and a line for standard error when it found the record of a save beside the
// file: finished from it, or not used and why.
struct LoadOutcome {
    std::optional<FileError> error;
    std::optional<std::string> note;
};

// What the file held, as far as a save needs to tell another writer's work from its own: which file
// it is, its length, and the bytes that a save overwrites. Only a regular file's bytes are read.
struct DiskState {
    bool present = false; // a file of that name is there
    bool regular = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t length = 0;
    std::vector<std::uint8_t> bytes; // the first rom_size, or fewer for a shorter file

    bool operator==(const DiskState&) const = default;
};

// The image file, by a name relative to the folder the editor started in. It is opened afresh for
// each load and save and never held open in between.
//
// A save's record: before a save changes the first byte of the file it makes a record beside it
// durable (record_name_for: ".result.rom.queltan-save"), holding the new image, the length the file
// will have, which file it is for (device and inode) and a checksum over all of it; the record is
// removed once the file's new bytes are durable, before the save reports. A crash or power cut in
// between leaves the record, and the next load finishes that save from it first.
class RomFile {
public:
    explicit RomFile(std::string name) : name_(std::move(name)) { }

    // Opens the file (creating it, empty, when missing; never truncating) and reads up to rom_size
    // bytes from its start into `image`. Bytes the file does not have are left as they are. Anything
    // that could make the read wait for ever (a pipe, a socket, a terminal) is refused. First a save
    // that was cut off is finished from its record: a record whose checksum holds and that was made
    // for this very file is written into it, made durable and removed. A record that fails either
    // check is kept and not used, and so is one whose save another copy is still running.
    LoadOutcome load(RomImage image);

    // Writes all of `image` at the start of the file (creating it when missing) and makes it durable;
    // bytes after the image stay as they were. All or nothing: on failure the file holds what it held
    // before, in bytes and in length, as far as the system lets a file be rewritten in place.
    // When the file is not what this program last read or wrote, `confirm` is asked first; a no
    // writes nothing. The check and the write hold a lock that other copies of this program respect.
    // A regular file is guarded by the save's record; where the record cannot be made (a folder that
    // may not be written), the file is written all the same and the outcome's note says so.
    SaveOutcome save(ConstRomImage image, const ConfirmOverwrite& confirm);

    // The name of the record a save of the file `name` keeps beside it while it writes.
    static std::string record_name_for(const std::string& name) { return "." + name + ".queltan-save"; }

private:
    std::string path_for_save() const;

    std::string name_;
    std::string start_folder_;     // absolute; saves go there if the working folder is deleted
    bool folder_unsynced_ = false; // load created the file, and its folder entry is not yet durable
    // What this program last read from or wrote to the file; none before a load, and after a save
    // that failed part way and could not put the old bytes back.
    std::optional<DiskState> known_;
    bool known_from_save_ = false;
};

} // namespace queltan
