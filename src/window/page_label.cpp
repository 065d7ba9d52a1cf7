#include "window/page_label.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace queltan {
namespace {

// What a frameless plain-text label paints in `area`, over its background: the label itself fills
// nothing, so what Qt renders of the window is what the window paints.
void draw_label(QPainter& painter, const QLabel& label, const QRect& area)
{
    paint_as(painter, label);
    painter.fillRect(area, label.palette().brush(label.backgroundRole()));
    const int alignment = QStyle::visualAlignment(label.layoutDirection(), label.alignment());
    label.style()->drawItemText(&painter, area, alignment | Qt::TextHideMnemonic, label.palette(), label.isEnabled(),
                                label.text(), label.foregroundRole());
}

} // namespace

void LabelPainter::paint(QPainter& painter, const QLabel& label, Keep keep)
{
    if (keep == Keep::nothing) {
        painter.save();
        draw_label(painter, label, label.geometry());
        painter.restore();
        return;
    }
    const PictureCache::Key key{PictureCache::Kind::label,
                                {},
                                0,
                                label.text(),
                                label.font(),
                                label.size(),
                                label.devicePixelRatioF(),
                                label.palette().currentColorGroup(),
                                label.layoutDirection()};
    painter.drawPixmap(label.pos(),
                       cache_.picture(key, [&label](QPainter& picture) { draw_label(picture, label, label.rect()); }));
}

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
