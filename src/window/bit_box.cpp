#include "window/bit_box.h"

#include <QEvent>

#include <utility>

namespace queltan {

BitBox::BitBox(QWidget* parent, int index, ControlPainter& window)
    : SettledCheckBox(parent), index_(index), window_(window)
{
    // The box's own updates would each be queued and merged by Qt's repaint manager, which is what a
    // page step spends most of its time on; the window repaints the area instead, check changes
    // included, as it hears them all.
    setUpdatesEnabled(false);
}

void BitBox::speak_as(std::function<QString()> name, QLabel* row_label)
{
    name_ = std::move(name);
    row_label_ = row_label;
}

QStyleOptionButton BitBox::look() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return option;
}

bool BitBox::event(QEvent* event)
{
    const bool handled = SettledCheckBox::event(event);
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::Polish: // what polishing changes arrives as its own palette, font or style change
    case QEvent::PolishRequest:
    case QEvent::WindowActivate: // the window hears (de)activation itself, once for all its controls
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange: break;
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::FontChange: window_.looks_changed(); break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize: window_.repaint_all(); break;
    default:
        // Hover, press, focus and check changes alter the look; a hidden box shows none.
        if (isVisible())
            window_.repaint_area(geometry());
    }
    return handled;
}

} // namespace queltan
