#include "window/page_painter.h"

#include <QPainter>
#include <QWidget>

#include "window/page_label.h"

namespace queltan {

void PagePainter::looks_changed()
{
    pictures_.forget();
    repaint_all();
}

void PagePainter::repaint_area(const QRect& area)
{
    if (!all_marked_ && window_.isVisible())
        window_.update(area);
}

void PagePainter::repaint_all()
{
    if (all_marked_ || !window_.isVisible())
        return;
    window_.update();
    all_marked_ = true;
}

void PagePainter::paint(const QRegion& region, const BitGridPainter::Boxes& boxes, const Labels& labels,
                        const PageLabel& address)
{
    all_marked_ = false;
    QPainter painter(&window_);
    // Labels first: the design lays the boxes a pixel over the labels beside and above them.
    for (const PageLabel* label : labels) {
        if (label->isVisible() && region.intersects(label->geometry()))
            label_painter_.paint(painter, *label, LabelPainter::Keep::picture);
    }
    // One of thousands of addresses: not worth keeping.
    if (address.isVisible() && region.intersects(address.geometry()))
        label_painter_.paint(painter, address, LabelPainter::Keep::nothing);
    grid_painter_.paint(painter, boxes, region);
}

} // namespace queltan
