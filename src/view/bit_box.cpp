#include "view/bit_box.h"

#include <QEvent>

namespace queltan {

BitBox::BitBox(QWidget* parent) : QCheckBox(parent)
{
    // The box's own updates would each be queued and merged by Qt's repaint manager, which is what a
    // page step spends most of its time on; the window repaints the area instead.
    setUpdatesEnabled(false);
    connect(this, &QAbstractButton::toggled, this, &BitBox::repaint_area);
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
    // Hover, press, focus, activation, palette and style changes all alter the look.
    if (event->type() != QEvent::Paint)
        repaint_area();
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
