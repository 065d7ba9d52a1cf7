#include <QApplication>

#include <fontconfig/fontconfig.h>

#include <csignal>
#include <thread>

#include "window/editor_window.h"

int main(int argc, char* argv[])
{
    // Reading the system's font configuration is the largest single piece of start-up, and it needs
    // nothing from Qt: it runs on another core while Qt connects to the display and the window is
    // built, and Qt finds it done when it first draws text.
    std::thread font_configuration([] { FcInit(); });
    // A file-size limit must come back from a write as an error the user sees, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    queltan::EditorWindow editor;
    const bool loaded = editor.load();
    font_configuration.join();
    if (!loaded) // the reason has been shown; nothing is on screen yet
        return 1;
    editor.show();
    return app.exec();
}
