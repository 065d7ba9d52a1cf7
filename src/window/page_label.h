#pragma once

#include <QLabel>

#include "window/control_painter.h"

namespace queltan {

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
