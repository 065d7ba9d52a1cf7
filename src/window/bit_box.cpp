#include "window/bit_box.h"

#include <QEvent>

namespace queltan {

BitBox::BitBox(QWidget* parent, int index, BitGridPainter& pictures)
    : QCheckBox(parent), index_(index), pictures_(pictures)
{
    // The box's own updates would each be queued and merged by Qt's repaint manager, which is what a
    // page step spends most of its time on; the window repaints the area instead, check changes
    // included, as it hears them all.
    setUpdatesEnabled(false);
}

QStyleOptionButton BitBox::look() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return option;
}

bool BitBox::event(QEvent* event)
{
    const bool handled = QCheckBox::event(event);
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::Polish: // what polishing changes arrives as its own palette, font or style change
    case QEvent::PolishRequest: break;
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
        pictures_.forget_pictures();
        if (isVisible())
            repaint_area();
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange:
        // These come to all 256 boxes at once, with the window's own. A whole-window update makes the
        // window dirty once, so Qt need not merge 256 small rectangles.
        if (QWidget* window = parentWidget())
            window->update();
        break;
    default:
        // Hover, press, focus, palette and style changes all alter the look; a hidden box shows none,
        // and the moves and resizes of a box not yet shown are covered by its showing.
        if (isVisible())
            repaint_area();
    }
    return handled;
}

void BitBox::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event); // skips QAbstractButton's group focus-policy rewrite
}

void BitBox::repaint_area()
{
    if (QWidget* window = parentWidget())
        window->update(geometry());
}

} // namespace queltan
