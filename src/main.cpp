#include <QApplication>

#include "view/editor_window.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    queltan::EditorWindow editor;
    if (!editor.load()) // the reason has been shown; nothing is on screen yet
        return 1;
    editor.show();
    return app.exec();
}
