#include "core/rom_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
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

// Makes the folder entry of a file durable, once the file has been created in it.
Failure sync_folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    Fd fd(retrying([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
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

// Makes sure the first `size` bytes of a regular file can be written before any of them is: the
// process may write that far, and the blocks are reserved (holes and all) without changing the
// length. A file system that cannot reserve is written all the same; a failure there is rolled back.
Failure prepare_regular(int fd, std::size_t size)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < size)
        return because(EFBIG);
    if (retrying([&] { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)); }) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return because(errno);
    return std::nullopt;
}

// Writes the whole image and makes it durable, the close included: on network file systems a late
// write error is reported there. `written` counts the bytes that reached the file.
Failure write_durably(OpenFile& file, ConstRomImage image, bool regular, std::size_t& written)
{
    const int fd = file.fd.get();
    if (Failure failure = write_all(fd, image, regular ? 0 : -1, written))
        return failure;
    if (::fdatasync(fd) != 0 && !(errno == EINVAL && !regular)) // a device may not sync
        return because(errno);
    return file.fd.close();
}

// Everything a save does once the file is open and checked, in order; a failure part way puts back
// what was overwritten of the file as it was `before`. `folder_unsynced`: the file's name may not be
// durable in its folder yet. `lost_track`: a failure left the file in a state this save cannot tell.
Failure write_into(const std::string& path, OpenFile& file, const DiskState& before, ConstRomImage image,
                   bool& folder_unsynced, bool& lost_track)
{
    const int fd = file.fd.get();
    const bool regular = S_ISREG(file.info.st_mode);
    if (regular) {
        if (Failure failure = prepare_regular(fd, image.size()))
            return failure;
    }
    // The name first: a file this program created is durable in its folder before its bytes go in.
    if (file.created || folder_unsynced) {
        if (Failure failure = sync_folder_of(path))
            return failure;
        folder_unsynced = false;
    }
    std::size_t written = 0;
    Failure failure = write_durably(file, image, regular, written);
    if (!failure || !regular || written == 0)
        return failure;
    // After a failed close nothing can be put back, nor told of what reached the disk.
    const bool closed = file.fd.get() < 0;
    const Failure not_put_back = closed ? std::nullopt : put_back(fd, before, written);
    lost_track = closed || not_put_back.has_value();
    if (not_put_back)
        *failure += "; the old contents could not be put back: " + *not_put_back;
    return failure;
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

std::optional<FileError> RomFile::load(RomImage image)
{
    if (std::string folder = working_folder(); !folder.empty())
        start_folder_ = std::move(folder);

    OpenFile file;
    std::size_t done = 0;
    Failure failure = open_rom(name_, Purpose::load, true, file);
    if (!failure)
        failure = read_all(file.fd.get(), image, done);
    if (!failure)
        failure = file.fd.close();
    if (failure)
        return FileError{file.missing && !file.created ? FileError::Action::create : FileError::Action::load,
                         absolute(name_), std::move(*failure)};
    folder_unsynced_ = file.created;
    known_ = identity_of(file.info);
    if (known_->regular)
        known_->bytes.assign(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(done));
    known_from_save_ = false;
    return std::nullopt;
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
    bool cancelled = false;
    bool lost_track = false;
    Failure failure = open_checked(path, known_, known_from_save_, confirm, file, before, cancelled);
    if (cancelled)
        return {.cancelled = true, .error = std::nullopt};
    if (!failure)
        failure = write_into(path, file, before, image, folder_unsynced_, lost_track);
    if (!failure) {
        known_ = written_state(file.info, before, image);
        known_from_save_ = true;
        return {};
    }
    if (lost_track)
        known_.reset();
    // A file this save created and could not fill is taken away again.
    if (file.created)
        ::unlink(path.c_str());
    return {.cancelled = false, .error = FileError{FileError::Action::save, absolute(path), std::move(*failure)}};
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
