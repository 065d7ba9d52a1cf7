// The start-up floor reference: the bare window of the editor's size with one label, one push button
// and one check box, which is what any window that shows text and standard controls pays on top of a
// bare one.
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>

#include "window/layout.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(queltan::layout::client());
    QLabel label("41:A", &window);
    label.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    label.setGeometry(queltan::layout::chars(0));
    QPushButton button("Save", &window);
    button.setGeometry(queltan::layout::cmd_save());
    QCheckBox box(&window);
    box.setGeometry(queltan::layout::bits(0));
    window.show();
    return app.exec();
}
