// One page step, one blit, or one real click on ">", for callgrind to count instructions in (a count
// the machine's noise does not move); or a browse through a random image, for memory and the spread
// of step costs. Usage: queltan_step_instructions step|blit|click|browse COUNT
// Sets up as the page-step benchmark does, warms every cache up with a round of the same work, then
// runs COUNT steps, blits or clicks inside measured_work(), which scripts/bench has callgrind collect
// alone:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect=measured_work ...
// On an X server (QUELTAN_BENCH_ON_X set) it runs there instead of offscreen; with Qt's accessibility
// forced on as well, it first waits for the accessibility bus and counts what a step tells it.
// `browse` steps COUNT times through a random image, each step inside browse_step(), and prints the
// resident memory before and after; scripts/bench counts each step's instructions under callgrind:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect=browse_step
//       --dump-after=browse_step --combine-dumps=yes ...
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <vector>

#include "bench_window.h"

using namespace queltan;

namespace {

// Not inlined, so callgrind can collect exactly the calls inside it.
extern "C" __attribute__((noinline)) void measured_work(const std::function<void()>& work, int count)
{
    for (int i = 0; i < count; ++i)
        work();
}

// One step of a browse, on its own for the same reason: callgrind dumps each step's count as it
// returns (--dump-after=browse_step).
extern "C" __attribute__((noinline)) void browse_step(const std::function<void(int)>& step, int index) { step(index); }

long resident_kb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

// What Qt's accessibility is handed, counted and passed on to the bridge.
int told = 0;
void count_and_pass_on(QAccessibleEvent* event)
{
    ++told;
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(count_and_pass_on);
}

} // namespace

int main(int argc, char* argv[])
{
    const std::vector<std::string> modes = {"step", "blit", "click", "browse"};
    if (argc != 3 || std::find(modes.begin(), modes.end(), argv[1]) == modes.end()) {
        std::fprintf(stderr, "usage: %s step|blit|click|browse COUNT\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const int count = std::atoi(argv[2]);
    if (!qEnvironmentVariableIsSet("QUELTAN_BENCH_ON_X"))
        bench::use_offscreen();
    QApplication app(argc, argv);
    const bench::SteppingFolder folder;
    if (mode == "browse") {
        std::vector<char> image(rom_size);
        std::mt19937 random(32);
        std::generate(image.begin(), image.end(), [&] { return static_cast<char>(random()); });
        std::ofstream(rom_file_name, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
    }
    if (qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")) {
        QElapsedTimer waited;
        waited.start();
        while (!QAccessible::isActive() && waited.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!QAccessible::isActive()) {
            std::fprintf(stderr, "Qt's accessibility did not become active\n");
            return 1;
        }
    }

    EditorWindow window;
    bench::start(window);
    Editor& editor = window.editor();
    const auto next_page = [&] { editor.cmd_next_page_MouseDown(mouse_button::left, 0, 10, 5); };
    if (mode == "step") {
        // The same pages, warm and then counted: the image repeats every eight pages.
        // As a press on ">" leaves it; with assistive technology, on a box, which a step tells most of.
        window.activateWindow();
        QElapsedTimer waited;
        waited.start();
        while (!window.isActiveWindow() && waited.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (QAccessible::isActive())
            window.bits(9).setFocus();
        else
            window.cmd_next_page()->setFocus();
        QApplication::processEvents();
        for (int i = 0; i < count; ++i)
            next_page();
        editor.state.view_offset = 0;
        editor.refresh_page();
        window.repaint();
        if (QAccessible::isActive())
            QAccessible::installUpdateHandler(count_and_pass_on);
        measured_work(next_page, count);
        if (QAccessible::isActive())
            std::printf("accessibility_events_per_step=%.1f\n", static_cast<double>(told) / count);
    } else if (mode == "click") {
        // A press and a release on ">" as the window system delivers them, through the event loop.
        PageButton* button = window.cmd_next_page();
        const QPointF at = QRectF(button->rect()).center();
        const auto click = [&] {
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QCoreApplication::postEvent(
                    button,
                    new QMouseEvent(type, at, button->mapToGlobal(at), Qt::LeftButton,
                                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
            }
            QCoreApplication::processEvents();
        };
        for (int i = 0; i < count; ++i)
            click();
        editor.state.view_offset = 0;
        editor.refresh_page();
        window.repaint();
        measured_work(click, count);
    } else if (mode == "browse") {
        // Through the whole image and back, as a drag over the page buttons runs.
        const auto previous_page = [&] { editor.cmd_previous_page_MouseDown(mouse_button::left, 0, 10, 5); };
        const std::function<void(int)> browse = [&](int step) {
            (step / (rom_size / page_rows - 1)) % 2 ? previous_page() : next_page();
        };
        const long before = resident_kb();
        for (int i = 0; i < count; ++i)
            browse_step(browse, i);
        const long after = resident_kb();
        std::printf("rss_before_kb=%ld\nrss_after_kb=%ld\nrss_after_browse_vs_before=%.3f\n", before, after,
                    static_cast<double>(after) / before);
    } else {
        bench::Picture picture(bench::picture_of(window));
        window.hide();
        bench::show_and_paint(picture);
        const auto blit = [&] { picture.repaint(); };
        for (int i = 0; i < count; ++i)
            blit();
        measured_work(blit, count);
    }
    return 0;
}
