// Writes a PNG of the editor as it looks right after start-up on a sample image with recognisable
// 8 x 8 patterns (a smiley, a heart, the letter Q and an arrow). Usage: queltan_snapshot OUT.png
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include "window/editor_window.h"

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    qputenv("QT_SCALE_FACTOR", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));

    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return 1;
    const unsigned char page[32] = {
        0x3C, 0x42, 0xA5, 0x81, 0xA5, 0x99, 0x42, 0x3C, // smiley
        0x66, 0xFF, 0xFF, 0xFF, 0x7E, 0x3C, 0x18, 0x00, // heart
        0x7E, 0xC3, 0xC3, 0xC3, 0xDB, 0xCE, 0x7E, 0x03, // Q
        0x18, 0x3C, 0x7E, 0xFF, 0x18, 0x18, 0x18, 0x18, // arrow
    };
    QFile rom(queltan::rom_file_name);
    if (!rom.open(QIODevice::WriteOnly) || rom.write(reinterpret_cast<const char*>(page), sizeof page) != sizeof page)
        return 1;
    rom.close();

    queltan::EditorWindow editor;
    if (!editor.load())
        return 1;
    editor.show();
    QApplication::processEvents();
    return editor.grab().save(out, "PNG") ? 0 : 1;
}
