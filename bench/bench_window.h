#pragma once

// What the page-step measurements share: the image they step through, the editor window on it, and a
// prepared picture of that window to blit.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <array>
#include <cstdlib>

#include "core/editor_state.h"
#include "window/editor_window.h"

namespace queltan::bench {

// Consecutive pages are nearly each other's complement, so every step flips most boxes and every label.
inline std::array<std::uint8_t, rom_size> stepping_image()
{
    std::array<std::uint8_t, rom_size> image{};
    for (int i = 0; i < rom_size; ++i) {
        const int page = i / page_rows, row = i % page_rows;
        image[i] = static_cast<std::uint8_t>((page % 2 ? 0xFF : 0x00) ^ (1 << ((row + page) % 8)));
    }
    return image;
}

// Writes the stepping image as result.rom in the current folder.
inline void write_rom()
{
    const auto image = stepping_image();
    QFile file(rom_file_name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(image.data()), image.size()) != static_cast<qint64>(image.size()))
        std::abort();
}

// The window system a measurement runs on: offscreen, at scale 1. Call before QApplication.
inline void use_offscreen()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1");
}

// A fresh current folder holding the stepping image as result.rom, removed again at the end.
class SteppingFolder {
public:
    SteppingFolder()
    {
        if (!dir_.isValid() || !QDir::setCurrent(dir_.path()))
            std::abort();
        write_rom();
    }

private:
    QTemporaryDir dir_;
};

// Sees a widget's paint events, so a measurement can wait for the first one.
class PaintWatch : public QObject {
    Q_OBJECT
public:
    explicit PaintWatch(QWidget& widget) { widget.installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        painted = painted || event->type() == QEvent::Paint;
        return false;
    }
};

// Shows a new window and returns once it has been painted for the first time.
inline void show_and_paint(QWidget& window)
{
    const PaintWatch watch(window);
    window.show();
    while (!watch.painted)
        QApplication::processEvents(); // the window system's expose event brings the first paint
}

// The editor on the current folder's result.rom, on screen and painted.
inline void start(EditorWindow& window)
{
    if (!window.load())
        std::abort();
    show_and_paint(window);
}

// A prepared picture, drawn whole on every paint.
class Picture : public QWidget {
    Q_OBJECT
public:
    explicit Picture(QImage image) : image_(std::move(image)) { setFixedSize(image_.size()); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, image_); }

private:
    QImage image_;
};

// The picture of a started editor window, as the blit reference draws it.
inline QImage picture_of(EditorWindow& window)
{
    return window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace queltan::bench
