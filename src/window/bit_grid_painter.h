#pragma once

#include <array>
#include <optional>

#include <QPixmap>
#include <QRect>

#include "core/editor_state.h"
#include "window/picture_cache.h"

class QPainter;
class QStyleOptionButton;

namespace queltan {

class BitBox;

// Paints the 256 boxes of the page as each box would paint itself, in one pass. The few boxes in a
// passing state (focused, hovered or pressed) are found from their flags; every other box looks as
// one style option, made once a paint, says, with its own check. A row of eight such boxes is drawn
// from its picture in the window's cache; any other row box by box, a box in a passing state straight
// from the style, as its own painting would be.
class BitGridPainter {
public:
    using Boxes = std::array<BitBox*, box_count>;

    explicit BitGridPainter(PictureCache& cache) : cache_(cache) { }

    void paint(QPainter& painter, const Boxes& boxes, const QRect& area);

private:
    struct PlainLook;

    static std::optional<int> plain_checks(const Boxes& boxes, int row, const PlainLook& plain);
    // The picture of `box` painted with `option`, which shows no passing state.
    const QPixmap& box_picture(const BitBox& box, const QStyleOptionButton& option);
    // A row whose boxes differ from the plain look in their checks alone, from one picture of the eight.
    void draw_plain_row(QPainter& painter, const Boxes& boxes, int row, const PlainLook& plain, int checks);
    // Any other row, box by box.
    void draw_boxes(QPainter& painter, const Boxes& boxes, int row, const PlainLook& plain, const QRect& area);

    PictureCache& cache_;
};

} // namespace queltan
