#include "window/label_painter.h"

#include <QLabel>
#include <QPainter>
#include <QStyle>

#include "window/control_painter.h"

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
    if (const QPixmap* picture = kept_picture(label, keep)) {
        painter.drawPixmap(label.pos(), *picture);
        return;
    }
    // Clipped as a label's own painting is: a glyph's accent may reach above the text's line.
    painter.save();
    painter.setClipRect(label.geometry(), Qt::IntersectClip);
    draw_label(painter, label, label.geometry());
    painter.restore();
}

const QPixmap* LabelPainter::kept_picture(const QLabel& label, Keep keep)
{
    const PictureCache::Key key{PictureCache::Kind::label,
                                {},
                                0,
                                {},
                                label.text(),
                                label.font(),
                                label.size(),
                                label.devicePixelRatioF(),
                                label.palette().currentColorGroup(),
                                label.layoutDirection()};
    // The label fills its whole area with its background: on a solid one, the picture is opaque.
    const QBrush& background = label.palette().brush(label.backgroundRole());
    const bool solid = background.style() == Qt::SolidPattern && background.isOpaque();
    const auto draw = [&label](QPainter& picture) { draw_label(picture, label, label.rect()); };
    const QColor fill = solid ? background.color() : QColor(Qt::transparent);
    return keep == Keep::every ? cache_.picture_if_seen(key, draw, fill)
                               : cache_.recent_picture_if_seen(key, draw, fill);
}

} // namespace queltan
