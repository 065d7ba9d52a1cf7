// The reference for start-up: a bare Qt window of the editor's size.
#include <QApplication>
#include <QWidget>

#include "window/layout.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(queltan::layout::client());
    window.show();
    return app.exec();
}
