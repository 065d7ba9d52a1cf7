#include "window/page_label.h"

#include <QEvent>

namespace queltan {

PageLabel::PageLabel(QWidget* parent, ControlPainter& window) : QLabel(parent), window_(window)
{
    // Its own updates would be queued and merged one by one; the window repaints the area instead.
    setUpdatesEnabled(false);
}

bool PageLabel::show_text(const QString& text)
{
    if (text == this->text())
        return false;
    setText(text);
    window_.repaint_area(geometry());
    return true;
}

bool PageLabel::event(QEvent* event)
{
    const bool handled = QLabel::event(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange: window_.looks_changed(); break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::EnabledChange: window_.repaint_all(); break;
    default: break;
    }
    return handled;
}

} // namespace queltan
