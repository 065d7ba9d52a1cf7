#pragma once

#include <QLabel>

#include "window/control_painter.h"
#include "window/picture_cache.h"

class QPainter;

namespace queltan {

// Paints the window's labels, which the window draws first so that the boxes and buttons, which the
// design lays a pixel over some labels, stand above them. A row label shows one of at most 256 texts:
// those are drawn from pictures in the window's cache, made once each, as a page step redraws all 32.
class LabelPainter {
public:
    // Whether a label's picture is worth keeping for the next time its text shows.
    enum class Keep { picture, nothing };

    explicit LabelPainter(PictureCache& cache) : cache_(cache) { }

    // Draws `label` as a plain label draws itself on the window's background.
    void paint(QPainter& painter, const QLabel& label, Keep keep);

private:
    PictureCache& cache_;
};

// A label of the page: a standard label for its text and for assistive technology, painted by the
// window (see LabelPainter). Whatever may change its look asks the window to repaint.
class PageLabel : public QLabel {
    Q_OBJECT
public:
    PageLabel(QWidget* parent, ControlPainter& window);

    // Sets the text and has the window repaint it. False when the label showed that text already.
    bool show_text(const QString& text);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent*) override { }

private:
    ControlPainter& window_;
};

} // namespace queltan
