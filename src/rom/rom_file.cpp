#include "rom/rom_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

namespace queltan {
namespace {

// An open file descriptor that is closed exactly once.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and reports the result; after a close that failed the data may not be on disk.
    int close()
    {
        const int result = ::close(std::exchange(fd_, -1));
        // On Linux the descriptor is gone even after EINTR, and the data was flushed before.
        return (result != 0 && errno == EINTR) ? 0 : result;
    }

private:
    int fd_;
};

struct Opened {
    int fd = -1;
    bool regular = false;
    std::optional<FileError> error;
};

FileError error_from(const char* action, const char* path, int error_number)
{
    return {action, path, std::strerror(error_number)};
}

// Opens for reading and writing, creating but never truncating. O_NONBLOCK keeps the open itself from
// waiting on a FIFO; anything that could make a read or write wait for ever is refused before any I/O.
Opened open_rom(const char* action, const char* path)
{
    Opened opened;
    opened.fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (opened.fd < 0) {
        opened.error = error_from(action, path, errno);
        return opened;
    }
    struct stat info {};
    if (::fstat(opened.fd, &info) != 0) {
        opened.error = error_from(action, path, errno);
    } else if (S_ISDIR(info.st_mode)) {
        opened.error = error_from(action, path, EISDIR);
    } else if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
        opened.error = FileError{action, path, "it is a pipe or socket, not a file"};
    } else {
        // Plain blocking I/O from here on, for regular files and device nodes alike.
        const int flags = ::fcntl(opened.fd, F_GETFL);
        if (flags < 0 || ::fcntl(opened.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            opened.error = error_from(action, path, errno);
        opened.regular = S_ISREG(info.st_mode);
    }
    if (opened.error) {
        ::close(opened.fd);
        opened.fd = -1;
    }
    return opened;
}

} // namespace

std::optional<FileError> load_rom(const char* path, RomImage image)
{
    Opened opened = open_rom("load", path);
    if (opened.error)
        return opened.error;
    Fd fd(opened.fd);

    // A freshly opened file is read from its start; plain read() also serves devices that cannot seek.
    std::size_t done = 0;
    while (done < image.size()) {
        const ssize_t got = ::read(fd.get(), image.data() + done, image.size() - done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return error_from("load", path, errno);
        }
        if (got == 0)
            break; // end of a short file: the rest of the image stays as it is
        done += static_cast<std::size_t>(got);
    }
    if (fd.close() != 0)
        return error_from("load", path, errno);
    return std::nullopt;
}

std::optional<FileError> save_rom(const char* path, ConstRomImage image)
{
    // A file-size limit must come back from write() as EFBIG instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);

    Opened opened = open_rom("save", path);
    if (opened.error)
        return opened.error;
    Fd fd(opened.fd);

    if (opened.regular) {
        // Reserve the whole image first, so a full disk shows before any existing byte changes.
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0)
            return error_from("save", path, errno);
        if (info.st_size < static_cast<off_t>(image.size())) {
            const int result = ::posix_fallocate(fd.get(), 0, static_cast<off_t>(image.size()));
            if (result != 0)
                return error_from("save", path, result);
        }
    }

    std::size_t done = 0;
    while (done < image.size()) {
        const ssize_t put = ::write(fd.get(), image.data() + done, image.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return error_from("save", path, errno);
        }
        if (put == 0)
            return FileError{"save", path, "the file took no more bytes"};
        done += static_cast<std::size_t>(put);
    }

    if (::fdatasync(fd.get()) != 0 && !(errno == EINVAL && !opened.regular)) // a device may not sync
        return error_from("save", path, errno);
    if (fd.close() != 0)
        return error_from("save", path, errno);
    return std::nullopt;
}

} // namespace queltan
