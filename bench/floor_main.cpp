// The start-up floor: the bare window of the editor's size with one label, one push button and one
// check box, in the three font faces the editor shows (the labels' fixed face, its bold cut, and the
// buttons' ordinary font). It is what any window with text and standard controls in those faces pays
// on top of a bare one.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "window/font_choice.h"
#include "window/layout.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(queltan::layout::client());
    QLabel label("41:A", &window);
    label.setFont(queltan::fixed_font(false));
    label.setGeometry(queltan::layout::chars(0));
    QPushButton button("Save", &window);
    button.setGeometry(queltan::layout::cmd_save());
    QCheckBox box("8000", &window);
    box.setFont(queltan::fixed_font(true));
    box.setGeometry(queltan::layout::lbl_addr());
    window.show();
    return app.exec();
}
