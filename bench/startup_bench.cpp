// Start-up as a user meets it: runs the editor and a bare Qt window alternately, each from process
// start until its first window is painted on the X server (first_paint_probe ends it there), and
// reads each run's peak memory. Prints the medians and their ratios.
// Usage: queltan_startup RUNS PROBE.so EDITOR HELLO   (in a folder with a result.rom, under X)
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

template <typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s RUNS PROBE.so EDITOR HELLO\n", argv[0]);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    const char* probe = argv[2];
    const char* programs[2] = {argv[3], argv[4]};
    run_once(probe, programs[0]); // warm the caches for both, uncounted
    run_once(probe, programs[1]);

    std::vector<double> times[2];
    std::vector<long> peaks[2];
    for (int i = 0; i < runs; ++i) {
        for (int k = 0; k < 2; ++k) {
            const int which = (i % 2 == 0) ? k : 1 - k; // alternate which goes first
            const Run run = run_once(probe, programs[which]);
            times[which].push_back(run.milliseconds);
            peaks[which].push_back(run.peak_kib);
        }
    }
    const double editor_ms = median(times[0]), hello_ms = median(times[1]);
    const long editor_kib = median(peaks[0]), hello_kib = median(peaks[1]);
    std::printf("start-up to first paint, median of %d: editor %.2f ms, %ld KiB; bare window %.2f ms, %ld KiB\n",
                runs, editor_ms, editor_kib, hello_ms, hello_kib);
    std::printf("startup_vs_hello=%.3f\n", editor_ms / hello_ms);
    std::printf("rss_vs_hello=%.3f\n", double(editor_kib) / double(hello_kib));
    return 0;
}
