// One page step or one blit, for callgrind to count instructions in (a count the machine's noise does
// not move). Usage: queltan_step_instructions step|blit COUNT
// Sets up as the page-step benchmark does, warms every cache up with a round of the same work, then
// runs COUNT steps or blits inside measured_work(), which scripts/bench has callgrind collect alone:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect=measured_work ...
#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "bench_window.h"

using namespace queltan;

// Not inlined, so callgrind can collect exactly the calls inside it.
extern "C" __attribute__((noinline)) void measured_work(const std::function<void()>& work, int count)
{
    for (int i = 0; i < count; ++i)
        work();
}

int main(int argc, char* argv[])
{
    if (argc != 3 || (std::strcmp(argv[1], "step") != 0 && std::strcmp(argv[1], "blit") != 0)) {
        std::fprintf(stderr, "usage: %s step|blit COUNT\n", argv[0]);
        return 2;
    }
    const bool step = std::strcmp(argv[1], "step") == 0;
    const int count = std::atoi(argv[2]);
    bench::use_offscreen();
    QApplication app(argc, argv);
    const bench::SteppingFolder folder;

    EditorWindow window;
    bench::start(window);
    Editor& editor = window.editor();
    if (step) {
        // The same pages, warm and then counted: the image repeats every eight pages.
        const auto next_page = [&] { editor.cmd_next_page_MouseDown(mouse_button::left, 0, 10, 5); };
        for (int i = 0; i < count; ++i)
            next_page();
        editor.state.view_offset = 0;
        editor.refresh_page();
        window.repaint();
        measured_work(next_page, count);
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
