#pragma once

#include <array>

#include <QPixmap>
#include <QRegion>

#include "core/editor_state.h"
#include "window/picture_cache.h"

class QPainter;
class QStyleOptionButton;

namespace queltan {

class BitBox;

// Paints the 256 boxes of the page as each box would paint itself, in one pass. A row of eight
// boxes that differ in nothing but their checks (none focused, hovered or pressed) is drawn from its
// picture in the window's cache; any other row box by box, straight from the style, as then a box's
// own painting would be.
class BitGridPainter {
public:
    using Boxes = std::array<BitBox*, box_count>;

    explicit BitGridPainter(PictureCache& cache) : cache_(cache) { }

    void paint(QPainter& painter, const Boxes& boxes, const QRegion& region);

private:
    struct RowLook;

    static RowLook row_look(const Boxes& boxes, int row);
    // The picture of `box` in a plain look (not focused, hovered or pressed).
    const QPixmap& box_picture(const BitBox& box, const QStyleOptionButton& option);
    // A row whose boxes differ in their checks alone, from one picture of the eight.
    void draw_plain_row(QPainter& painter, const Boxes& boxes, int row, const RowLook& look);
    // Any other row, box by box.
    void draw_boxes(QPainter& painter, const Boxes& boxes, int row, const RowLook& look, const QRegion& region);

    PictureCache& cache_;
};

} // namespace queltan
