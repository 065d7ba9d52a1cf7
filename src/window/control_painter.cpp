#include "window/control_painter.h"

#include <QPainter>
#include <QWidget>

namespace queltan {

void paint_as(QPainter& painter, const QWidget& widget)
{
    const QPalette& palette = widget.palette();
    painter.setPen(QPen(palette.brush(widget.foregroundRole()), 1));
    painter.setBackground(palette.brush(widget.backgroundRole()));
    painter.setFont(widget.font());
    painter.setLayoutDirection(widget.layoutDirection());
}

} // namespace queltan
