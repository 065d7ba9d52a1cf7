#include <QApplication>

#include <csignal>

#include "view/editor_window.h"

int main(int argc, char* argv[])
{
    // A file-size limit must come back from a write as an error the user sees, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    queltan::EditorWindow editor;
    if (!editor.load()) // the reason has been shown; nothing is on screen yet
        return 1;
    editor.show();
    return app.exec();
}
