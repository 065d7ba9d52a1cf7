#pragma once

#include <optional>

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
    // While no assistive technology is active, the text is kept here and the real label brought up
    // to date only when something may read it (bring_up_to_date): Qt's setText looks up the label's
    // accessible interface even when no one listens.
    bool show_text(const QString& text);
    QString shown_text() const { return wanted_ ? *wanted_ : text(); }
    // Gives the real label the text it shows, before anything reads it.
    void bring_up_to_date();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent*) override { }

private:
    ControlPainter& window_;
    std::optional<QString> wanted_; // the text shown, not yet given to the real label
};

} // namespace queltan
