#include "window/page_label.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace queltan {

size_t qHash(const LabelPainter::Key& key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.size.width(), key.size.height(), key.ratio);
}

namespace {

// What an opaque, frameless plain-text label paints in `area`: the label itself fills nothing, so
// what Qt renders of the window is what the window paints.
void draw_label(QPainter& painter, const QLabel& label, const QRect& area)
{
    painter.fillRect(area, label.palette().brush(label.backgroundRole()));
    painter.setFont(label.font());
    const int alignment = QStyle::visualAlignment(label.layoutDirection(), label.alignment());
    label.style()->drawItemText(&painter, area, alignment | Qt::TextHideMnemonic, label.palette(), label.isEnabled(),
                                label.text(), label.foregroundRole());
}

} // namespace

void LabelPainter::paint(QPainter& painter, const QLabel& label, bool cached)
{
    if (!cached) {
        painter.save();
        draw_label(painter, label, label.geometry());
        painter.restore();
        return;
    }
    const Key key{label.text(), label.size(), label.devicePixelRatioF()};
    auto found = pictures_.find(key);
    if (found == pictures_.end()) {
        QPixmap pixmap(key.size * key.ratio);
        pixmap.setDevicePixelRatio(key.ratio);
        QPainter picture(&pixmap);
        draw_label(picture, label, label.rect());
        picture.end();
        found = pictures_.insert(key, pixmap);
    }
    painter.drawPixmap(label.pos(), *found);
}

PageLabel::PageLabel(QWidget* parent, LabelPainter& pictures) : QLabel(parent), pictures_(pictures)
{
    // Its own updates would be queued and merged one by one; the window repaints the area instead.
    setUpdatesEnabled(false);
}

bool PageLabel::show_text(const QString& text)
{
    if (text == this->text())
        return false;
    setText(text);
    if (QWidget* window = parentWidget())
        window->update(geometry());
    return true;
}

bool PageLabel::event(QEvent* event)
{
    const bool handled = QLabel::event(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange: pictures_.forget_pictures(); [[fallthrough]];
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::EnabledChange:
        if (QWidget* window = parentWidget(); window && window->isVisible())
            window->update();
        break;
    default: break;
    }
    return handled;
}

} // namespace queltan
