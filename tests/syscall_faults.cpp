#include "syscall_faults.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <map>

extern "C" {
int __real_open(const char* path, int flags, ...);
int __real_openat(int folder, const char* path, int flags, ...);
int __real_unlink(const char* path);
int __real_unlinkat(int folder, const char* path, int flags);
ssize_t __real_read(int fd, void* buffer, size_t size);
ssize_t __real_pread(int fd, void* buffer, size_t size, off_t offset);
ssize_t __real_pwrite(int fd, const void* buffer, size_t size, off_t offset);
ssize_t __real_write(int fd, const void* buffer, size_t size);
int __real_close(int fd);
int __real_fsync(int fd);
int __real_fdatasync(int fd);
int __real_fallocate(int fd, int mode, off_t offset, off_t length);
int __real_ftruncate(int fd, off_t length);
int __real_fstat(int fd, struct stat* info);
int __real_getrlimit(int resource, struct rlimit* limit);
int __real_flock(int fd, int operation);
}

namespace queltan::testing::syscalls {
namespace {

struct Recorder {
    bool on = false;
    bool inside = false; // a fault's own work is not recorded
    Fault fault;
    std::vector<Call> calls;
    std::map<int, std::string> paths;
};

Recorder& recorder()
{
    static Recorder instance;
    return instance;
}

// Runs one call through the fault and records it. `real` makes the call with the call's (possibly
// shortened) size and returns its result. `changed` receives a fault's changes to what fstat or
// getrlimit report; `written`, the buffer a write takes its bytes from.
template <typename Real>
long long through(Call call, Real real, Injected* changed = nullptr, const void* written = nullptr)
{
    Recorder& r = recorder();
    if (!r.on || r.inside)
        return real(call);
    if (call.name != "open" && call.name != "openat" && call.name != "unlink" && call.name != "unlinkat") {
        const auto known = r.paths.find(call.fd);
        call.path = known == r.paths.end() ? std::string() : known->second;
    }
    std::optional<Injected> injected;
    if (r.fault) {
        r.inside = true;
        injected = r.fault(call);
        r.inside = false;
    }
    const bool changes_report = injected && (injected->file_type || injected->size_limit);
    if (injected && !injected->after_real && !changes_report) {
        call.result = injected->result;
        call.error = injected->error;
    } else {
        call.result = real(call);
        call.error = call.result < 0 ? errno : 0;
        if (changes_report) {
            if (changed)
                *changed = *injected;
        } else if (injected) {
            call.result = injected->result;
            call.error = injected->error;
        }
    }
    if ((call.name == "open" || call.name == "openat") && call.result >= 0)
        r.paths[static_cast<int>(call.result)] = call.path;
    if (written && call.result > 0) {
        const auto* from = static_cast<const std::uint8_t*>(written);
        call.data.assign(from, from + call.result);
    }
    r.calls.push_back(call);
    errno = call.error;
    return call.result;
}

} // namespace

void record(Fault fault)
{
    Recorder& r = recorder();
    r.calls.clear();
    r.fault = std::move(fault);
    r.on = true;
}

void stop()
{
    recorder().on = false;
    recorder().fault = {};
}

const std::vector<Call>& calls() { return recorder().calls; }

} // namespace queltan::testing::syscalls

using queltan::testing::syscalls::Call;
using queltan::testing::syscalls::through;

extern "C" {

int __wrap_open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    Call call{.name = "open", .path = path};
    return static_cast<int>(through(call, [&](const Call&) { return __real_open(path, flags, mode); }));
}

int __wrap_openat(int folder, const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    Call call{.name = "openat", .path = path};
    return static_cast<int>(through(call, [&](const Call&) { return __real_openat(folder, path, flags, mode); }));
}

int __wrap_unlink(const char* path)
{
    return static_cast<int>(
        through(Call{.name = "unlink", .path = path}, [&](const Call&) { return __real_unlink(path); }));
}

int __wrap_unlinkat(int folder, const char* path, int flags)
{
    return static_cast<int>(through(Call{.name = "unlinkat", .fd = folder, .path = path},
                                    [&](const Call&) { return __real_unlinkat(folder, path, flags); }));
}

ssize_t __wrap_read(int fd, void* buffer, size_t size)
{
    return through(Call{.name = "read", .fd = fd, .size = size},
                   [&](const Call& call) { return __real_read(fd, buffer, call.size); });
}

ssize_t __wrap_pread(int fd, void* buffer, size_t size, off_t offset)
{
    return through(Call{.name = "pread", .fd = fd, .size = size, .offset = offset},
                   [&](const Call& call) { return __real_pread(fd, buffer, call.size, offset); });
}

ssize_t __wrap_pwrite(int fd, const void* buffer, size_t size, off_t offset)
{
    return through(
        Call{.name = "pwrite", .fd = fd, .size = size, .offset = offset},
        [&](const Call& call) { return __real_pwrite(fd, buffer, call.size, offset); }, nullptr, buffer);
}

ssize_t __wrap_write(int fd, const void* buffer, size_t size)
{
    return through(
        Call{.name = "write", .fd = fd, .size = size},
        [&](const Call& call) { return __real_write(fd, buffer, call.size); }, nullptr, buffer);
}

int __wrap_close(int fd)
{
    return static_cast<int>(through(Call{.name = "close", .fd = fd}, [&](const Call&) { return __real_close(fd); }));
}

int __wrap_fsync(int fd)
{
    return static_cast<int>(through(Call{.name = "fsync", .fd = fd}, [&](const Call&) { return __real_fsync(fd); }));
}

int __wrap_fdatasync(int fd)
{
    return static_cast<int>(
        through(Call{.name = "fdatasync", .fd = fd}, [&](const Call&) { return __real_fdatasync(fd); }));
}

int __wrap_fallocate(int fd, int mode, off_t offset, off_t length)
{
    return static_cast<int>(through(Call{.name = "fallocate", .fd = fd, .size = static_cast<std::size_t>(length)},
                                    [&](const Call&) { return __real_fallocate(fd, mode, offset, length); }));
}

int __wrap_ftruncate(int fd, off_t length)
{
    return static_cast<int>(through(Call{.name = "ftruncate", .fd = fd, .size = static_cast<std::size_t>(length)},
                                    [&](const Call&) { return __real_ftruncate(fd, length); }));
}

int __wrap_fstat(int fd, struct stat* info)
{
    queltan::testing::syscalls::Injected changed;
    const long long result = through(
        Call{.name = "fstat", .fd = fd}, [&](const Call&) { return __real_fstat(fd, info); }, &changed);
    if (result == 0 && changed.file_type)
        info->st_mode = (info->st_mode & ~S_IFMT) | changed.file_type;
    return static_cast<int>(result);
}

int __wrap_flock(int fd, int operation)
{
    return static_cast<int>(through(Call{.name = "flock", .fd = fd, .operation = operation},
                                    [&](const Call&) { return __real_flock(fd, operation); }));
}

int __wrap_getrlimit(int resource, struct rlimit* limit)
{
    queltan::testing::syscalls::Injected changed;
    const long long result = through(
        Call{.name = "getrlimit"}, [&](const Call&) { return __real_getrlimit(resource, limit); }, &changed);
    if (result == 0 && changed.size_limit && resource == RLIMIT_FSIZE)
        limit->rlim_cur = limit->rlim_max = static_cast<rlim_t>(changed.size_limit);
    return static_cast<int>(result);
}

} // extern "C"
