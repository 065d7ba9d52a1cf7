#include "core/rom_file.h"

#include <fcntl.h>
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
    int close()
    {
        const int result = ::close(std::exchange(fd_, -1));
        // On Linux the descriptor is gone even after EINTR, and the data was flushed before.
        return (result != 0 && errno == EINTR) ? 0 : result;
    }

private:
    void reset()
    {
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
    }

    int fd_ = -1;
};

std::string reason_of(int error_number) { return std::strerror(error_number); }

// Runs a system call again while a signal interrupts it. `call` returns -1 with errno set on failure.
template <typename Call> auto retrying(Call call)
{
    decltype(call()) result;
    do
        result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

struct Opened {
    Fd fd;
    struct stat info { };
    bool created = false;             // this open made the file, whether or not it can be used
    std::optional<std::string> error; // why it cannot be used
};

// Opens for reading and writing, creating but never truncating. O_NONBLOCK keeps the open itself from
// waiting on a FIFO; anything that could make the I/O that follows wait for ever is refused before
// any. Character devices stay non-blocking for a load, so one that has nothing to read is refused
// instead of waited on.
Opened open_rom(const std::string& path, bool for_load)
{
    Opened opened;
    opened.error = [&]() -> std::optional<std::string> {
        constexpr int flags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        int fd = retrying([&] { return ::open(path.c_str(), flags); });
        if (fd < 0 && errno == ENOENT) {
            fd = retrying([&] { return ::open(path.c_str(), flags | O_CREAT, 0666); });
            opened.created = fd >= 0;
        }
        if (fd < 0)
            return reason_of(errno);
        opened.fd = Fd(fd);

        if (::fstat(fd, &opened.info) != 0)
            return reason_of(errno);
        const mode_t mode = opened.info.st_mode;
        if (S_ISDIR(mode))
            return reason_of(EISDIR);
        if (S_ISFIFO(mode) || S_ISSOCK(mode))
            return "it is a pipe or socket, not a file";
        if (::isatty(fd))
            return "it is a terminal, not a file";
        if (!(for_load && S_ISCHR(mode))) {
            const int status = ::fcntl(fd, F_GETFL);
            if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
                return reason_of(errno);
        }
        return std::nullopt;
    }();
    return opened;
}

// Makes the folder entry of a file durable, once the file has been created in it.
std::optional<std::string> sync_folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    Fd fd(retrying([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0 || fd.close() != 0)
        return reason_of(errno);
    return std::nullopt;
}

// Writes `bytes` at `offset` of a regular file, or, with offset -1, at the current position of a
// device (plain write() serves devices that cannot seek). Returns how many bytes reached the file
// and the error that stopped it, if any.
std::pair<std::size_t, int> write_all(int fd, std::span<const std::uint8_t> bytes, off_t offset)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::uint8_t* from = bytes.data() + done;
        const std::size_t left = bytes.size() - done;
        const ssize_t put = retrying([&] {
            return offset < 0 ? ::write(fd, from, left) : ::pwrite(fd, from, left, offset + static_cast<off_t>(done));
        });
        if (put < 0)
            return {done, errno};
        if (put == 0)
            return {done, ENOSPC}; // the file takes no more bytes
        done += static_cast<std::size_t>(put);
    }
    return {done, 0};
}

// A regular file as it was before a save, so a save that fails part way can put it back.
class Rollback {
public:
    // Reads the bytes a save of `size` bytes will overwrite.
    std::optional<std::string> take(int fd, const struct stat& info, std::size_t size)
    {
        old_length_ = info.st_size;
        old_bytes_.resize(std::min(size, static_cast<std::size_t>(std::max<off_t>(info.st_size, 0))));
        std::size_t got = 0;
        while (got < old_bytes_.size()) {
            const ssize_t n = retrying(
                [&] { return ::pread(fd, old_bytes_.data() + got, old_bytes_.size() - got, static_cast<off_t>(got)); });
            if (n < 0)
                return reason_of(errno);
            if (n == 0)
                break; // the file shrank under us; what is gone needs no putting back
            got += static_cast<std::size_t>(n);
        }
        old_bytes_.resize(got);
        return std::nullopt;
    }

    // Puts back the first `written` bytes and the old length. Returns why that failed, if it did.
    std::optional<std::string> put_back(int fd, std::size_t written) const
    {
        const std::size_t overwritten = std::min(written, old_bytes_.size());
        if (const auto [done, error] = write_all(fd, std::span(old_bytes_).first(overwritten), 0); error != 0)
            return reason_of(error);
        if (written > old_bytes_.size() && retrying([&] { return ::ftruncate(fd, old_length_); }) != 0)
            return reason_of(errno);
        if (written > 0 && ::fdatasync(fd) != 0)
            return reason_of(errno);
        return std::nullopt;
    }

private:
    off_t old_length_ = 0;
    std::vector<std::uint8_t> old_bytes_;
};

// Makes sure the first `size` bytes of a regular file can be written before any of them is: the
// process may write that far, and the blocks are reserved (holes and all) without changing the
// length. A file system that cannot reserve is written all the same; a failure there is rolled back.
std::optional<std::string> prepare_regular(int fd, std::size_t size)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < size)
        return reason_of(EFBIG);
    if (retrying([&] { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)); }) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return reason_of(errno);
    return std::nullopt;
}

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

} // namespace

std::optional<FileError> RomFile::load(RomImage image)
{
    const auto fail = [&](std::string reason) {
        return FileError{FileError::Action::load, absolute(name_), std::move(reason)};
    };
    if (std::string folder = working_folder(); !folder.empty())
        start_folder_ = std::move(folder);

    Opened opened = open_rom(name_, true);
    if (opened.error)
        return fail(*opened.error);

    // A freshly opened file is read from its start; plain read() also serves devices that cannot seek.
    std::size_t done = 0;
    while (done < image.size()) {
        const ssize_t got = retrying([&] { return ::read(opened.fd.get(), image.data() + done, image.size() - done); });
        if (got < 0)
            return fail(errno == EAGAIN ? "it is a device that waits for input, not a file" : reason_of(errno));
        if (got == 0)
            break; // end of a short file: the rest of the image stays as it is
        done += static_cast<std::size_t>(got);
    }
    if (opened.fd.close() != 0)
        return fail(reason_of(errno));
    folder_unsynced_ = opened.created;
    return std::nullopt;
}

std::string RomFile::path_for_save() const
{
    // A deleted working folder stays the process's folder; a folder made again at its path is not it.
    struct stat here { };
    const bool folder_gone = ::stat(".", &here) != 0 || here.st_nlink == 0;
    return folder_gone && !start_folder_.empty() ? start_folder_ + "/" + name_ : name_;
}

std::optional<FileError> RomFile::save(ConstRomImage image)
{
    const std::string path = path_for_save();
    const auto fail = [&](std::string reason) {
        return FileError{FileError::Action::save, absolute(path), std::move(reason)};
    };

    Opened opened = open_rom(path, false);
    std::optional<std::string> reason = opened.error;
    const bool regular = !reason && S_ISREG(opened.info.st_mode);
    Rollback rollback;
    if (!reason && regular)
        reason = prepare_regular(opened.fd.get(), image.size());
    if (!reason && regular)
        reason = rollback.take(opened.fd.get(), opened.info, image.size());
    // The name first: a file this program created is durable in its folder before its bytes go in.
    if (!reason && (opened.created || folder_unsynced_)) {
        reason = sync_folder_of(path);
        folder_unsynced_ = folder_unsynced_ && reason.has_value();
    }

    if (!reason) {
        const int fd = opened.fd.get();
        auto [written, error] = write_all(fd, image, regular ? 0 : -1);
        if (error == 0 && ::fdatasync(fd) != 0 && !(errno == EINVAL && !regular)) // a device may not sync
            error = errno;
        if (error == 0 && opened.fd.close() != 0)
            error = errno;
        if (error == 0)
            return std::nullopt;
        reason = reason_of(error);
        if (regular && opened.fd.get() >= 0) {
            if (auto put_back = rollback.put_back(fd, written))
                *reason += "; the old contents could not be put back: " + *put_back;
        }
    }
    // A file this save created and could not fill is taken away again.
    if (opened.created)
        ::unlink(path.c_str());
    return fail(*reason);
}

} // namespace queltan
