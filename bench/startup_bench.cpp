// Start-up as a user meets it: runs the editor, a bare Qt window, the floor window and further
// reference programs in turn, each from process start until its first window is painted on the X
// server (first_paint_probe ends it there), and reads each run's peak memory. Prints the medians and
// the ratios to the bare window, and the editor's last as startup_vs_hello=, rss_vs_hello=,
// startup_vs_floor= and rss_vs_floor=.
// Usage: queltan_startup RUNS PROBE.so EDITOR HELLO FLOOR [OTHER ...]  (in a folder with a result.rom,
// under X)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Run {
    double milliseconds;
    long peak_kib;
};

Run run_once(const char* probe, const char* program)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("LD_PRELOAD", probe, 1);
        ::alarm(20); // survives exec: a program that never paints is ended, and the run reported
        ::execl(program, program, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not reach its first paint (status %d)\n", program, status);
        std::exit(1);
    }
    return {std::chrono::duration<double, std::milli>(end - start).count(), usage.ru_maxrss};
}

template <typename T> T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s RUNS PROBE.so EDITOR HELLO FLOOR [OTHER ...]\n", argv[0]);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    const char* probe = argv[2];
    const std::vector<const char*> programs(argv + 3, argv + argc);
    const std::size_t count = programs.size();
    for (const char* program : programs)
        run_once(probe, program); // warm the caches, uncounted

    std::vector<std::vector<double>> times(count);
    std::vector<std::vector<long>> peaks(count);
    for (int i = 0; i < runs; ++i) {
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t which = (k + static_cast<std::size_t>(i)) % count; // each goes first in turn
            const Run run = run_once(probe, programs[which]);
            times[which].push_back(run.milliseconds);
            peaks[which].push_back(run.peak_kib);
        }
    }
    const double hello_ms = median(times[1]);
    const double hello_kib = static_cast<double>(median(peaks[1]));
    std::printf("start-up to first paint and peak memory, medians of %d runs; bare window %.2f ms, %.0f KiB\n", runs,
                hello_ms, hello_kib);
    for (std::size_t k = 0; k < count; ++k) {
        if (k == 1)
            continue;
        std::printf("  %s: %.2f ms, %ld KiB: %.3f and %.3f of the bare window\n", programs[k], median(times[k]),
                    median(peaks[k]), median(times[k]) / hello_ms, static_cast<double>(median(peaks[k])) / hello_kib);
    }
    std::printf("startup_vs_hello=%.3f\n", median(times[0]) / hello_ms);
    std::printf("rss_vs_hello=%.3f\n", static_cast<double>(median(peaks[0])) / hello_kib);
    std::printf("startup_vs_floor=%.3f\n", median(times[0]) / median(times[2]));
    std::printf("rss_vs_floor=%.3f\n", static_cast<double>(median(peaks[0])) / static_cast<double>(median(peaks[2])));
    return 0;
}
