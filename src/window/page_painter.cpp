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

// Only the page's controls ask for an area, so a marked page holds it already.
void PagePainter::repaint_area(const QRect& area)
{
    if (all_marked_ || page_marked_ || !window_.isVisible())
        return;
    window_.update(area);
    marked_ += area;
}

void PagePainter::repaint_page()
{
    if (all_marked_ || page_marked_ || !window_.isVisible())
        return;
    window_.update(page_area_);
    page_marked_ = true;
}

// Repainting any part paints all that waits, the buttons' own changes too; this paints no more.
void PagePainter::paint_marked_now()
{
    if (all_marked_)
        window_.repaint();
    else
        window_.repaint(page_marked_ ? page_area_ : marked_);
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
    page_marked_ = false;
    marked_ = {};
    QPainter painter(&window_);
    // Clipped to one rectangle, Qt blits a picture straight; clipped to a region of several, it
    // blends every picture span by span. A page's area is two rectangles.
    for (const QRect& part : region) {
        painter.setClipRect(part);
        paint_part(painter, part, boxes, labels, address);
    }
}

void PagePainter::paint_part(QPainter& painter, const QRect& part, const BitGridPainter::Boxes& boxes,
                             const Labels& labels, const PageLabel& address)
{
    // Labels first: the design lays the boxes a pixel over the labels beside and above them.
    for (const PageLabel* label : labels) {
        if (label->isVisible() && part.intersects(label->geometry()))
            label_painter_.paint(painter, *label, LabelPainter::Keep::picture);
    }
    // One of thousands of addresses: not worth keeping.
    if (address.isVisible() && part.intersects(address.geometry()))
        label_painter_.paint(painter, address, LabelPainter::Keep::nothing);
    grid_painter_.paint(painter, boxes, part);
}

} // namespace queltan
