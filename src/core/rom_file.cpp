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

// Why a step of a load or save failed, in words for the user: the system's own or ours. Every step
// below reports this way; none means the step went well.
using Failure = std::optional<std::string>;

Failure because(int error_number) { return std::string(std::strerror(error_number)); }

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
};

enum class Purpose { load, save };

// Opens, creating but never truncating. O_NONBLOCK keeps the open itself from waiting on a FIFO.
Failure open_or_create(const std::string& path, OpenFile& file)
{
    constexpr int flags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = retrying([&] { return ::open(path.c_str(), flags); });
    if (fd < 0 && errno == ENOENT) {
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

// Opens `path` into `file` for a load or a save. Character devices stay non-blocking for a load, so
// one that has nothing to read is refused instead of waited on.
Failure open_rom(const std::string& path, Purpose purpose, OpenFile& file)
{
    if (Failure failure = open_or_create(path, file))
        return failure;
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

// A regular file as it was before a save, so a save that fails part way can put it back.
class Rollback {
public:
    // Reads the bytes a save of `size` bytes will overwrite.
    Failure take(int fd, const struct stat& info, std::size_t size)
    {
        old_length_ = info.st_size;
        old_bytes_.resize(std::min(size, static_cast<std::size_t>(std::max<off_t>(info.st_size, 0))));
        std::size_t got = 0;
        while (got < old_bytes_.size()) {
            const ssize_t n = retrying(
                [&] { return ::pread(fd, old_bytes_.data() + got, old_bytes_.size() - got, static_cast<off_t>(got)); });
            if (n < 0)
                return because(errno);
            if (n == 0)
                break; // the file shrank under us; what is gone needs no putting back
            got += static_cast<std::size_t>(n);
        }
        old_bytes_.resize(got);
        return std::nullopt;
    }

    // Puts back the first `written` bytes and the old length.
    Failure put_back(int fd, std::size_t written) const
    {
        std::size_t done = 0;
        if (Failure failure = write_all(fd, std::span(old_bytes_).first(std::min(written, old_bytes_.size())), 0, done))
            return failure;
        if (written > old_bytes_.size() && retrying([&] { return ::ftruncate(fd, old_length_); }) != 0)
            return because(errno);
        if (written > 0 && ::fdatasync(fd) != 0)
            return because(errno);
        return std::nullopt;
    }

private:
    off_t old_length_ = 0;
    std::vector<std::uint8_t> old_bytes_;
};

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

// Everything a save does once the file is open, in order; a failure part way puts back what was
// overwritten. `folder_unsynced`: the file's name may not be durable in its folder yet.
Failure write_into(const std::string& path, OpenFile& file, ConstRomImage image, bool& folder_unsynced)
{
    const int fd = file.fd.get();
    const bool regular = S_ISREG(file.info.st_mode);
    Rollback rollback;
    if (regular) {
        if (Failure failure = prepare_regular(fd, image.size()))
            return failure;
        if (Failure failure = rollback.take(fd, file.info, image.size()))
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
    if (failure && regular && file.fd.get() >= 0) {
        if (Failure put_back = rollback.put_back(fd, written))
            *failure += "; the old contents could not be put back: " + *put_back;
    }
    return failure;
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
    if (std::string folder = working_folder(); !folder.empty())
        start_folder_ = std::move(folder);

    OpenFile file;
    std::size_t done = 0;
    Failure failure = open_rom(name_, Purpose::load, file);
    if (!failure)
        failure = read_all(file.fd.get(), image, done);
    if (!failure)
        failure = file.fd.close();
    if (failure)
        return FileError{FileError::Action::load, absolute(name_), std::move(*failure)};
    folder_unsynced_ = file.created;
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
    OpenFile file;
    Failure failure = open_rom(path, Purpose::save, file);
    if (!failure)
        failure = write_into(path, file, image, folder_unsynced_);
    if (!failure)
        return std::nullopt;
    // A file this save created and could not fill is taken away again.
    if (file.created)
        ::unlink(path.c_str());
    return FileError{FileError::Action::save, absolute(path), std::move(*failure)};
}

} // namespace queltan
