#pragma once

#include <functional>

#include <QLabel>
#include <QStyleOptionButton>

#include "window/control_painter.h"
#include "window/qt_workarounds/style.h"

namespace queltan {

// One bit of the page: a standard check box of the system's style for input, focus and assistive
// technology. It does not paint itself: a page step changes most of the 256 boxes at once, and the
// window paints them all in one pass from cached renderings of the style (see BitGridPainter), which
// costs a fraction of 256 separate widget paints. Whatever may change its look asks the window to
// repaint its area instead. It shows each change settled at once: a kept picture would hold
// whatever frame of an animation it was made at.
class BitBox : public qt_workarounds::SettledCheckBox {
    Q_OBJECT
public:
    // `window` paints the box.
    BitBox(QWidget* parent, int index, ControlPainter& window);

    // Its number in the page, 0..255: row index / 8, column index % 8.
    int index() const { return index_; }

    // The option the style paints this box with, at the box's own origin.
    QStyleOptionButton look() const;

    // What assistive technology says of the box: its name, which follows the page shown (e.g.
    // "8020 bit 7"), and the label of its row, whose text describes it. Set once the row labels exist.
    void speak_as(std::function<QString()> name, QLabel* row_label);
    QString spoken_name() const { return name_ ? name_() : QString(); }
    QLabel* row_label() const { return row_label_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent*) override { }

private:
    int index_;
    ControlPainter& window_;
    std::function<QString()> name_;
    QLabel* row_label_ = nullptr;
};

} // namespace queltan
