#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The system calls of the ROM file, seen and steered from a test. The binary that includes this is
// linked with --wrap for each call below, so the library's own calls come here first; the production
// build pays nothing.
namespace queltan::testing::syscalls {

struct Call {
    std::string name{};   // "open", "openat", "read", "pread", "pwrite", "write", "close", "fsync", "flock", ...
    int fd = -1;          // the descriptor it worked on; for open and openat, the one it returned
    std::string path{};   // what the descriptor was opened as (the call's own path for open, openat,
                          // unlink and unlinkat; relative to their folder for the last two)
    std::size_t size = 0; // bytes asked for; a fault may shorten it before the call goes through
    off_t offset = -1;    // pread and pwrite
    int operation = 0;    // flock's (LOCK_EX, LOCK_UN, ...)
    long long result = 0;
    int error = 0;                    // errno when result is -1
    std::vector<std::uint8_t> data{}; // what pwrite and write wrote
};

// What a fault makes a call return, with errno set to `error`. With `after_real` the call is made
// first (a close that reports EINTR has still closed). After a real fstat or getrlimit, a fault may
// instead change what the call reports, with `file_type` (e.g. S_IFCHR) or `size_limit` (bytes).
struct Injected {
    long long result = 0;
    int error = 0;
    bool after_real = false;
    mode_t file_type = 0;
    unsigned long long size_limit = 0;
};

// Decides each call made while recording: nothing lets it through (perhaps with `size` shortened).
using Fault = std::function<std::optional<Injected>(Call&)>;

// Starts recording with `fault` in force; calls before are forgotten. Stopped by stop().
void record(Fault fault = {});
void stop();
// The calls recorded so far, in order.
const std::vector<Call>& calls();

} // namespace queltan::testing::syscalls
