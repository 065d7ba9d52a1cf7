#include "window/page_painter.h"

#include <algorithm>
#include <vector>

#include <QPainter>
#include <QPalette>
#include <QWidget>

#include "window/bit_box.h"
#include "window/page_label.h"

namespace queltan {

namespace {

// The part of `area` that none of `under` lies over, cut from whichever side loses least.
QRect clear_of(QRect area, const std::vector<QRect>& under)
{
    for (const QRect& other : under) {
        const QRect overlap = area & other;
        if (overlap.isEmpty())
            continue;
        const QRect cuts[] = {area.adjusted(overlap.right() + 1 - area.left(), 0, 0, 0),
                              area.adjusted(0, 0, overlap.left() - 1 - area.right(), 0),
                              area.adjusted(0, overlap.bottom() + 1 - area.top(), 0, 0),
                              area.adjusted(0, 0, 0, overlap.top() - 1 - area.bottom())};
        area = *std::max_element(std::begin(cuts), std::end(cuts), [](const QRect& a, const QRect& b) {
            return (a.isValid() ? a.width() * a.height() : 0) < (b.isValid() ? b.width() * b.height() : 0);
        });
        if (!area.isValid())
            return {};
    }
    return area;
}

} // namespace

void PagePainter::set_page(const BitGridPainter::Boxes& boxes, const Labels& labels, const PageLabel& address)
{
    boxes_ = &boxes;
    labels_ = &labels;
    address_ = &address;
    page_moved_ = true; // measured when first needed: showing the controls moves them all once more
}

void PagePainter::measure_page()
{
    page_moved_ = false;
    const BitGridPainter::Boxes& boxes = *boxes_;
    QRect grid;
    std::vector<QRect> under{address_->geometry()}; // what is painted before a row
    for (const PageLabel* label : *labels_) {
        grid |= label->geometry();
        under.push_back(label->geometry());
    }
    for (int row = 0; row < page_rows; ++row) {
        QRect area;
        for (int column = 0; column < row_bits; ++column)
            area |= boxes[row * row_bits + column]->geometry();
        backdrop_.inside[row] = clear_of(area, under);
        under.push_back(area);
        grid |= area;
    }
    page_area_ = QRegion(grid) + address_->geometry();
}

std::optional<BitGridPainter::Backdrop> PagePainter::backdrop() const
{
    // What Qt fills a window's background with before it paints; at a pixel ratio of 1, where a
    // picture's pixels are the window's.
    const QBrush& brush = window_.palette().brush(window_.backgroundRole());
    if (!window_.isWindow() || window_.testAttribute(Qt::WA_TranslucentBackground) ||
        window_.testAttribute(Qt::WA_NoSystemBackground) || window_.devicePixelRatioF() != 1.0 ||
        brush.style() != Qt::SolidPattern || !brush.isOpaque())
        return std::nullopt;
    BitGridPainter::Backdrop backdrop = backdrop_;
    backdrop.colour = brush.color();
    return backdrop;
}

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
    if (page_moved_)
        measure_page();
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
    page_moved_ = boxes_ != nullptr;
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
    if (page_moved_)
        measure_page();
    QPainter painter(&window_);
    const std::optional<BitGridPainter::Backdrop> rows_backdrop = backdrop();
    // Clipped to one rectangle, Qt blits a picture straight; clipped to a region of several, it
    // blends every picture span by span. A page's area is two rectangles.
    for (const QRect& part : region) {
        painter.setClipRect(part);
        paint_part(painter, part, boxes, labels, address, rows_backdrop ? &*rows_backdrop : nullptr);
    }
}

void PagePainter::paint_part(QPainter& painter, const QRect& part, const BitGridPainter::Boxes& boxes,
                             const Labels& labels, const PageLabel& address, const BitGridPainter::Backdrop* backdrop)
{
    // Labels first: the design lays the boxes a pixel over the labels beside and above them.
    for (const PageLabel* label : labels) {
        if (label->isVisible() && part.intersects(label->geometry()))
            label_painter_.paint(painter, *label, LabelPainter::Keep::every);
    }
    // One of thousands of addresses: only the last few are worth keeping.
    if (address.isVisible() && part.intersects(address.geometry()))
        label_painter_.paint(painter, address, LabelPainter::Keep::recent);
    grid_painter_.paint(painter, boxes, part, backdrop);
}

} // namespace queltan
