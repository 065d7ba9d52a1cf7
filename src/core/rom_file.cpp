#include "core/rom_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

namespace queltan {
namespace {

// Why a step of a load or save failed, in words for the user: the system's own or ours. Every step
// below reports this way; none means the step went well.
using Failure = std::optional<std::string>;

Failure because(int error_number) { return std::string(std::strerror(error_number)); }

// The process's working folder, absolute; empty when the system cannot tell.
std::string working_folder()
{
    char folder[PATH_MAX];
    return ::getcwd(folder, sizeof folder) ? folder : "";
}

// The path a message names: absolute, so the user learns which folder was meant.
std::string absolute(const std::string& path)
{
    const std::string folder = path.starts_with('/') ? "" : working_folder();
    return folder.empty() ? path : folder + "/" + path;
}

// An open file descriptor, closed exactly once.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) { }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) { }
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }

    int get() const { return fd_; }
    // Closes now and reports the result; after a close that failed the data may not be on disk.
    Failure close()
    {
        // On Linux the descriptor is gone even after EINTR, and the data was flushed before.
        if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR)
            return because(errno);
        return std::nullopt;
    }

private:
    void reset()
    {
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
    }

    int fd_ = -1;
};

// Runs a system call again while a signal interrupts it. `call` returns -1 with errno set on failure.
template <typename Call> auto retrying(Call call)
{
    decltype(call()) result;
    do
        result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

// The ROM file, open for reading and writing.
struct OpenFile {
    Fd fd;
    struct stat info { };
    bool created = false; // this open made the file, whether or not it can be used
    bool missing = false; // there was no file of that name to open
};

enum class Purpose { load, save };

// Opens, never truncating, and creating a missing file when `create` says so; without it a missing
// file leaves `file` closed, with no failure. O_NONBLOCK keeps the open itself from waiting on a FIFO.
Failure open_or_create(const std::string& path, bool create, OpenFile& file)
{
    constexpr int flags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = retrying([&] { return ::open(path.c_str(), flags); });
    if (fd < 0 && errno == ENOENT && !create)
        return std::nullopt;
    if (fd < 0 && errno == ENOENT) {
        file.missing = true;
        fd = retrying([&] { return ::open(path.c_str(), flags | O_CREAT, 0666); });
        file.created = fd >= 0;
    }
    if (fd < 0)
        return because(errno);
    file.fd = Fd(fd);
    return std::nullopt;
}

// Refuses what could make the I/O that follows wait for ever.
Failure refuse_what_could_wait(const OpenFile& file)
{
    const mode_t mode = file.info.st_mode;
    if (S_ISDIR(mode))
        return because(EISDIR);
    if (S_ISFIFO(mode) || S_ISSOCK(mode))
        return "it is a pipe or socket, not a file";
    if (::isatty(file.fd.get()))
        return "it is a terminal, not a file";
    return std::nullopt;
}

Failure make_blocking(int fd)
{
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
        return because(errno);
    return std::nullopt;
}

// Opens `path` into `file` for a load or a save, as open_or_create does. Character devices stay
// non-blocking for a load, so one that has nothing to read is refused instead of waited on.
Failure open_rom(const std::string& path, Purpose purpose, bool create, OpenFile& file)
{
    if (Failure failure = open_or_create(path, create, file))
        return failure;
    if (file.fd.get() < 0)
        return std::nullopt; // missing
    if (::fstat(file.fd.get(), &file.info) != 0)
        return because(errno);
    if (Failure failure = refuse_what_could_wait(file))
        return failure;
    if (purpose == Purpose::load && S_ISCHR(file.info.st_mode))
        return std::nullopt;
    return make_blocking(file.fd.get());
}

// Reads from the start of a freshly opened file into `image` until it is full or the file ends;
// `done` counts the bytes read. Plain read() also serves devices that cannot seek.
Failure read_all(int fd, RomImage image, std::size_t& done)
{
    while (done < image.size()) {
        const ssize_t got = retrying([&] { return ::read(fd, image.data() + done, image.size() - done); });
        if (got < 0)
            return errno == EAGAIN ? "it is a device that waits for input, not a file" : because(errno);
        if (got == 0)
            break; // end of a short file: the rest of the image stays as it is
        done += static_cast<std::size_t>(got);
    }
    return std::nullopt;
}

// The folder a path names its file in.
std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

Fd open_folder(const std::string& folder)
{
    return Fd(retrying([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
}

// Makes the folder entry of a file durable, once the file has been created in it.
Failure sync_folder_of(const std::string& path)
{
    Fd fd = open_folder(folder_of(path));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0)
        return because(errno);
    return fd.close();
}

// Writes `bytes` at `offset` of a regular file, or, with offset -1, at the current position of a
// device (plain write() serves devices that cannot seek). `done` counts the bytes that reached the
// file, also when a failure stopped it.
Failure write_all(int fd, std::span<const std::uint8_t> bytes, off_t offset, std::size_t& done)
{
    while (done < bytes.size()) {
        const std::uint8_t* from = bytes.data() + done;
        const std::size_t left = bytes.size() - done;
        const ssize_t put = retrying([&] {
            return offset < 0 ? ::write(fd, from, left) : ::pwrite(fd, from, left, offset + static_cast<off_t>(done));
        });
        if (put < 0)
            return because(errno);
        if (put == 0)
            return because(ENOSPC); // the file takes no more bytes
        done += static_cast<std::size_t>(put);
    }
    return std::nullopt;
}

// Which file `info` describes, without its bytes.
DiskState identity_of(const struct stat& info)
{
    DiskState state;
    state.present = true;
    state.regular = S_ISREG(info.st_mode);
    state.device = info.st_dev;
    state.inode = info.st_ino;
    state.length = state.regular ? info.st_size : 0;
    return state;
}

// What an open file holds now, up to the bytes a save overwrites. A device's bytes are not read: that
// could take them away from whoever reads them next.
Failure read_state(const OpenFile& file, DiskState& found)
{
    found = identity_of(file.info);
    if (!found.regular)
        return std::nullopt;
    found.bytes.resize(static_cast<std::size_t>(std::clamp<off_t>(found.length, 0, rom_size)));
    std::size_t got = 0;
    while (got < found.bytes.size()) {
        const ssize_t n = retrying([&] {
            return ::pread(file.fd.get(), found.bytes.data() + got, found.bytes.size() - got, static_cast<off_t>(got));
        });
        if (n < 0)
            return because(errno);
        if (n == 0)
            break; // the file shrank under us; what is gone needs no putting back
        got += static_cast<std::size_t>(n);
    }
    found.bytes.resize(got);
    return std::nullopt;
}

// Puts back what a save overwrote of a regular file as it was `before`: the first `written` bytes
// and the old length.
Failure put_back(int fd, const DiskState& before, std::size_t written)
{
    const std::size_t overwritten = std::min(written, before.bytes.size());
    std::size_t done = 0;
    if (Failure failure = write_all(fd, std::span(before.bytes).first(overwritten), 0, done))
        return failure;
    if (written > before.bytes.size() && retrying([&] { return ::ftruncate(fd, before.length); }) != 0)
        return because(errno);
    if (written > 0 && ::fdatasync(fd) != 0)
        return because(errno);
    return std::nullopt;
}

// Holds other copies of this program off the file until it is closed. The lock is advisory: a writer
// that takes none is not held off. One held by another program refuses the save rather than wait on it;
// a file system without locks is written all the same, as any program that takes no lock would.
Failure lock(int fd)
{
    if (retrying([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0 && errno == EWOULDBLOCK)
        return "another program has it locked";
    return std::nullopt;
}

// --- The save's record ---
//
// Layout, little-endian: the magic, the layout's version, the image's size, the device and inode of
// the file it is for, the length the file has once saved, the image, and last an FNV-1a checksum of
// everything before it. A record that a crash cut short, or that was changed since, fails the check.

constexpr std::array<std::uint8_t, 8> record_magic{'Q', 'L', 'T', 'N', 'S', 'A', 'V', 'E'};
constexpr std::uint32_t record_version = 1;
constexpr std::size_t record_header_size = 40;
constexpr std::size_t record_size = record_header_size + rom_size + 8;

void put_number(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t get_number(std::span<const std::uint8_t> in, std::size_t at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | in[at + static_cast<std::size_t>(i)];
    return value;
}

std::uint64_t checksum(std::span<const std::uint8_t> bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const std::uint8_t byte : bytes)
        hash = (hash ^ byte) * 0x100000001b3u;
    return hash;
}

// A record for a save that writes `image` into the file `target` and leaves it `length` bytes long.
std::vector<std::uint8_t> make_record(const DiskState& target, std::int64_t length, ConstRomImage image)
{
    std::vector<std::uint8_t> record(record_size);
    std::copy(record_magic.begin(), record_magic.end(), record.begin());
    put_number(record, 8, record_version, 4);
    put_number(record, 12, rom_size, 4);
    put_number(record, 16, target.device, 8);
    put_number(record, 24, target.inode, 8);
    put_number(record, 32, static_cast<std::uint64_t>(length), 8);
    std::copy(image.begin(), image.end(), record.begin() + record_header_size);
    put_number(record, record_size - 8, checksum(std::span(record).first(record_size - 8)), 8);
    return record;
}

// Why `record` cannot finish a save of the file `target`, as it is now; none when it can.
Failure unusable(std::span<const std::uint8_t> record, const DiskState& target)
{
    if (record.size() < record_size)
        return "it is cut short (" + std::to_string(record.size()) + " of " + std::to_string(record_size) + " bytes)";
    if (record.size() > record_size)
        return std::string("it is longer than a save's record");
    if (get_number(record, record_size - 8, 8) != checksum(record.first(record_size - 8)))
        return std::string("its checksum does not hold");
    const auto length = static_cast<std::int64_t>(get_number(record, 32, 8));
    if (!std::equal(record_magic.begin(), record_magic.end(), record.begin()) ||
        get_number(record, 8, 4) != record_version || get_number(record, 12, 4) != rom_size || length < rom_size)
        return std::string("it is of a kind this version does not know");
    if (!target.present || !target.regular || get_number(record, 16, 8) != target.device ||
        get_number(record, 24, 8) != target.inode)
        return std::string("it was made for another file");
    if (target.length > length)
        return std::string("the file has grown past the length that save gave it");
    return std::nullopt;
}

// Where the record of a save of `path` lies: beside the file, in the folder the path names.
struct RecordPlace {
    std::string folder;
    std::string name;

    std::string path() const { return folder == "." ? name : folder + "/" + name; }
};

RecordPlace record_place(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return {folder_of(path), RomFile::record_name_for(slash == std::string::npos ? path : path.substr(slash + 1))};
}

// Reads a whole record, up to one byte more than a record has, so that a longer one shows.
Failure read_record(int fd, std::vector<std::uint8_t>& record)
{
    record.resize(record_size + 1);
    std::size_t got = 0;
    while (got < record.size()) {
        const ssize_t n =
            retrying([&] { return ::pread(fd, record.data() + got, record.size() - got, static_cast<off_t>(got)); });
        if (n < 0)
            return because(errno);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    record.resize(got);
    return std::nullopt;
}

// Opens a record for reading, never through a symbolic link nor waiting on a FIFO. `missing`: there
// is none.
Failure open_record(int folder, const std::string& name, Fd& fd, bool& missing)
{
    fd = Fd(retrying(
        [&] { return ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }));
    missing = fd.get() < 0 && errno == ENOENT;
    if (fd.get() < 0)
        return errno == ELOOP ? "it is a symbolic link" : *because(errno);
    struct stat info { };
    if (::fstat(fd.get(), &info) != 0)
        return because(errno);
    if (!S_ISREG(info.st_mode))
        return std::string("it is not a regular file");
    return std::nullopt;
}

// The record of the save now running. It is made durable, under its name, before the first byte of
// the file changes, and removed once the file's new bytes are durable. Its name and folder come from
// the file's own path; it is made only where no file of that name is, so a link planted there cannot
// steer the write.
class SaveRecord {
public:
    // Makes the record durable for writing `image` into the file `info` describes, which is then
    // `length` bytes long. A record there that a save of this very file left behind is out of date,
    // since this save holds the file's lock: it is replaced. Anything else under the name stays, and
    // this save goes unguarded.
    Failure write(const std::string& path, const struct stat& info, std::int64_t length, ConstRomImage image)
    {
        const DiskState target = identity_of(info);
        const RecordPlace place = record_place(path);
        folder_ = open_folder(place.folder);
        if (folder_.get() < 0)
            return because(errno);
        name_ = place.name;
        Fd fd = create();
        if (fd.get() < 0 && errno == EEXIST) {
            if (Failure in_the_way = replaceable(target))
                return absolute(place.path()) + " is in the way (" + *in_the_way + "), and it is kept";
            if (::unlinkat(folder_.get(), name_.c_str(), 0) != 0)
                return because(errno);
            fd = create();
        }
        if (fd.get() < 0)
            return because(errno);
        made_ = true;
        const std::vector<std::uint8_t> record = make_record(target, length, image);
        std::size_t done = 0;
        Failure failure = write_all(fd.get(), record, 0, done);
        if (!failure && ::fsync(fd.get()) != 0)
            failure = because(errno);
        if (!failure)
            failure = fd.close();
        // Its name, and a file the save has just created, are durable in their folder.
        if (!failure && ::fsync(folder_.get()) != 0)
            failure = because(errno);
        if (failure)
            static_cast<void>(remove());
        return failure;
    }

    bool made() const { return made_; }

    // Takes the record away; there is no failure when none was made. The removal is not synced: a
    // record that a power cut brings back writes again what the file holds.
    Failure remove()
    {
        if (!std::exchange(made_, false))
            return std::nullopt;
        if (::unlinkat(folder_.get(), name_.c_str(), 0) != 0)
            return because(errno);
        return std::nullopt;
    }

private:
    Fd create() const
    {
        return Fd(retrying([&] {
            return ::openat(folder_.get(), name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        }));
    }

    // Why the file under the record's name must stay; none when it is a record for `target`.
    Failure replaceable(const DiskState& target) const
    {
        Fd fd;
        std::vector<std::uint8_t> record;
        bool missing = false;
        if (Failure failure = open_record(folder_.get(), name_, fd, missing))
            return failure;
        if (Failure failure = read_record(fd.get(), record))
            return failure;
        return unusable(record, target);
    }

    Fd folder_;
    std::string name_;
    bool made_ = false;
};

// Before a load reads the file at `path`: finishes a save that a crash cut off, from its record.
// `note` tells the user what was found. Fails only when a usable record could not be carried out;
// the file may then be half written, so it is not loaded.
Failure finish_cut_off_save(const std::string& path, std::optional<std::string>& note)
{
    const RecordPlace place = record_place(path);
    const std::string record_path = place.path();
    const std::string shown = absolute(record_path);
    if (::faccessat(AT_FDCWD, record_path.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        return std::nullopt; // no save was cut off
    const auto kept = [&](const std::string& why) {
        note = shown + " was not used: " + why + "; " + absolute(path) + " is loaded as it is, and the record kept";
        return std::nullopt;
    };
    OpenFile file;
    if (Failure failure = open_or_create(path, false, file))
        return kept(*failure);
    if (file.fd.get() >= 0 && ::fstat(file.fd.get(), &file.info) != 0)
        return kept(*because(errno));
    if (file.fd.get() >= 0 && lock(file.fd.get())) {
        note = shown + " was left alone: another copy is saving " + absolute(path) + " now";
        return std::nullopt;
    }
    // Opened again under the lock: the save it came from may have ended since.
    const Fd folder = open_folder(place.folder);
    Fd record_fd;
    std::vector<std::uint8_t> record;
    bool missing = false;
    if (Failure failure = open_record(folder.get(), place.name, record_fd, missing))
        return missing ? std::nullopt : kept(*failure);
    if (Failure failure = read_record(record_fd.get(), record))
        return kept(*failure);
    const DiskState target = file.fd.get() < 0 ? DiskState{} : identity_of(file.info);
    if (Failure failure = unusable(record, target))
        return kept(*failure);

    const ConstRomImage image(record.data() + record_header_size, rom_size);
    std::size_t written = 0;
    Failure failure = write_all(file.fd.get(), image, 0, written);
    if (!failure && ::fdatasync(file.fd.get()) != 0)
        failure = because(errno);
    if (failure)
        return "a save cut off earlier could not be finished from " + shown + " (" + *failure + "), which is kept";
    note = "a save of " + absolute(path) + " that was cut off earlier has been finished from " + shown;
    if (::unlinkat(folder.get(), place.name.c_str(), 0) != 0 || ::fsync(folder.get()) != 0)
        *note += "; the record could not be removed: " + *because(errno);
    return file.fd.close();
}

// Whether the first `size` bytes of a regular file already have their blocks: the file is that long,
// it has at least that many bytes' worth of blocks, and its first hole (or its end, where the file
// system cannot tell holes) lies past them.
bool blocks_in_place(int fd, const struct stat& info, std::size_t size)
{
    const auto bytes = static_cast<off_t>(size);
    if (info.st_size < bytes || info.st_blocks * 512 < bytes)
        return false;
    return ::lseek(fd, 0, SEEK_HOLE) >= bytes;
}

// Makes sure the first `size` bytes of a regular file can be written before any of them is: the
// process may write that far, and the blocks are reserved (holes and all) without changing the
// length. Reserving costs a journal commit on some file systems, so blocks already there are left as
// they are. A file system that cannot reserve is written all the same; a failure there is rolled back.
Failure prepare_regular(int fd, const struct stat& info, std::size_t size)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < size)
        return because(EFBIG);
    if (blocks_in_place(fd, info, size))
        return std::nullopt;
    if (retrying([&] { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)); }) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return because(errno);
    return std::nullopt;
}

// What a file described by `info` holds once `image` is written over its state `before`.
DiskState written_state(const struct stat& info, const DiskState& before, ConstRomImage image)
{
    DiskState state = identity_of(info);
    if (state.regular) {
        state.length = std::max<std::int64_t>(before.length, rom_size);
        state.bytes.assign(image.begin(), image.end());
    }
    return state;
}

// Everything a save does once the file is open and checked, in order: the record made durable, the
// image written in place and made durable, the record removed, the file closed (on network file
// systems a late write error is reported there). A failure part way puts back what was overwritten of
// the file as it was `before`. `folder_unsynced`: the file's name may not be durable in its folder
// yet. `lost_track`: a failure left the file in a state this save cannot tell. `note`: why this save
// was not guarded by its record, or why the record stayed.
Failure write_into(const std::string& path, OpenFile& file, const DiskState& before, ConstRomImage image,
                   bool& folder_unsynced, bool& lost_track, std::optional<std::string>& note)
{
    const int fd = file.fd.get();
    const bool regular = S_ISREG(file.info.st_mode);
    SaveRecord record;
    if (regular) {
        if (Failure failure = prepare_regular(fd, file.info, image.size()))
            return failure;
        if (Failure not_made = record.write(path, file.info, written_state(file.info, before, image).length, image))
            note = "this save of " + absolute(path) + " was not protected against a crash: " + *not_made;
    }
    // The name first: a file this program created is durable in its folder before its bytes go in.
    // The record's folder sync has seen to that, when there is a record.
    if ((file.created || folder_unsynced) && !record.made()) {
        if (Failure failure = sync_folder_of(path))
            return failure;
    }
    folder_unsynced = false;
    std::size_t written = 0;
    Failure failure = write_all(fd, image, regular ? 0 : -1, written);
    if (!failure && ::fdatasync(fd) != 0 && !(errno == EINVAL && !regular)) // a device may not sync
        failure = because(errno);
    if (failure && regular && written > 0) {
        const Failure not_put_back = put_back(fd, before, written);
        lost_track = not_put_back.has_value();
        if (not_put_back)
            *failure += "; the old contents could not be put back: " + *not_put_back;
    }
    if (Failure not_removed = record.remove())
        note = "the record of this save of " + absolute(path) + " could not be removed: " + *not_removed;
    if (failure)
        return failure;
    // After a failed close nothing can be put back, nor told of what reached the disk.
    failure = file.fd.close();
    lost_track = failure && regular;
    return failure;
}

// Locks an open file and reads what it holds into `found`; a missing file, or one this save has just
// made, leaves `found` not present.
Failure lock_and_read(const OpenFile& file, DiskState& found)
{
    if (file.fd.get() < 0)
        return std::nullopt;
    if (Failure failure = lock(file.fd.get()))
        return failure;
    return file.created ? std::nullopt : read_state(file, found);
}

// Which change `found` is against what the program knows the file held; none when it is the same.
// The file's times do not count: touching it changes nothing a save would lose.
std::optional<DiskChange::Kind> change_between(const std::optional<DiskState>& known, const DiskState& found)
{
    if (!known)
        return DiskChange::Kind::unknown;
    if (!found.present)
        return DiskChange::Kind::removed;
    if (found.device != known->device || found.inode != known->inode || found.regular != known->regular)
        return DiskChange::Kind::replaced;
    if (found.length != known->length || found.bytes != known->bytes)
        return DiskChange::Kind::changed;
    return std::nullopt;
}

// Opens the file for a save, locked, and reads what it holds into `found`, which a missing file leaves
// not present. When that is not what the program knows the file held, `confirm` is asked first, with
// the file closed and unlocked, and then the file is looked at again: a yes covers the change the user
// was told of, and nothing that came after. A no sets `cancelled`.
Failure open_checked(const std::string& path, const std::optional<DiskState>& known, bool since_save,
                     const ConfirmOverwrite& confirm, OpenFile& file, DiskState& found, bool& cancelled)
{
    std::optional<DiskState> accepted;
    for (;;) {
        file = {};
        found = {};
        const bool create = accepted && !accepted->present; // the user agreed to make it again
        if (Failure failure = open_rom(path, Purpose::save, create, file))
            return failure;
        if (Failure failure = lock_and_read(file, found))
            return failure;
        const std::optional<DiskChange::Kind> change = change_between(known, found);
        if (!change || found == accepted)
            return std::nullopt;
        file = {}; // no lock is held while the user decides
        if (!confirm(DiskChange{*change, absolute(path), since_save})) {
            cancelled = true;
            return std::nullopt;
        }
        accepted = std::move(found);
    }
}

} // namespace

LoadOutcome RomFile::load(RomImage image)
{
    if (std::string folder = working_folder(); !folder.empty())
        start_folder_ = std::move(folder);

    LoadOutcome outcome;
    OpenFile file;
    std::size_t done = 0;
    Failure failure = finish_cut_off_save(name_, outcome.note);
    if (!failure)
        failure = open_rom(name_, Purpose::load, true, file);
    if (!failure)
        failure = read_all(file.fd.get(), image, done);
    if (!failure)
        failure = file.fd.close();
    if (failure) {
        outcome.error = FileError{file.missing && !file.created ? FileError::Action::create : FileError::Action::load,
                                  absolute(name_), std::move(*failure)};
        return outcome;
    }
    folder_unsynced_ = file.created;
    known_ = identity_of(file.info);
    if (known_->regular)
        known_->bytes.assign(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(done));
    known_from_save_ = false;
    return outcome;
}

std::string RomFile::path_for_save() const
{
    // A deleted working folder stays the process's folder; a folder made again at its path is not it.
    struct stat here { };
    const bool folder_gone = ::stat(".", &here) != 0 || here.st_nlink == 0;
    return folder_gone && !start_folder_.empty() ? start_folder_ + "/" + name_ : name_;
}

SaveOutcome RomFile::save(ConstRomImage image, const ConfirmOverwrite& confirm)
{
    const std::string path = path_for_save();
    OpenFile file;
    DiskState before;
    SaveOutcome outcome;
    bool lost_track = false;
    Failure failure = open_checked(path, known_, known_from_save_, confirm, file, before, outcome.cancelled);
    if (outcome.cancelled)
        return outcome;
    if (!failure)
        failure = write_into(path, file, before, image, folder_unsynced_, lost_track, outcome.note);
    if (!failure) {
        known_ = written_state(file.info, before, image);
        known_from_save_ = true;
        return outcome;
    }
    if (lost_track)
        known_.reset();
    // A file this save created and could not fill is taken away again.
    if (file.created)
        ::unlink(path.c_str());
    outcome.error = FileError{FileError::Action::save, absolute(path), std::move(*failure)};
    return outcome;
}

std::string DiskChange::message() const
{
    const std::string since = since_save ? " since it was saved." : " since it was read.";
    switch (kind) {
    case Kind::changed: return path + " has been changed on disk" + since + " Save over those changes?";
    case Kind::removed: return path + " has been removed" + since + " Save it again?";
    case Kind::replaced: return path + " has been replaced by another file" + since + " Save over that file?";
    case Kind::unknown: break;
    }
    return path + " may have been left half written by a save that failed part way. Save over it?";
}

} // namespace queltan
