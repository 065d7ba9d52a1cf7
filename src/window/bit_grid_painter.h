#pragma once

#include <array>
#include <optional>

#include <QColor>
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

    // What lies under the rows where the window paints them: row r's `inside` is the part of its
    // area that nothing painted before it (labels, rows above) lies under, so only the window's
    // background, a solid `colour`, is there.
    struct Backdrop {
        std::array<QRect, page_rows> inside;
        QColor colour;
    };

    explicit BitGridPainter(PictureCache& cache) : cache_(cache) { }

    // Paints the boxes in `area`; with a backdrop, a plain row draws as an opaque picture of its
    // inside where the rest of its picture is clear, a copy rather than a blend.
    void paint(QPainter& painter, const Boxes& boxes, const QRect& area, const Backdrop* backdrop);

private:
    struct PlainLook;

    static std::optional<int> plain_checks(const Boxes& boxes, int row, const PlainLook& plain);
    // The picture of `box` painted with `option`, which shows no passing state.
    const QPixmap& box_picture(const BitBox& box, const QStyleOptionButton& option);
    // A row whose boxes differ from the plain look in their checks alone, from one picture of the eight.
    void draw_plain_row(QPainter& painter, const Boxes& boxes, int row, const PlainLook& plain, int checks,
                        const Backdrop* backdrop);
    bool draw_opaque_inside(QPainter& painter, const PictureCache::Key& row_key, const QRect& area, const QRect& inside,
                            const QColor& colour);
    // Any other row, box by box.
    void draw_boxes(QPainter& painter, const Boxes& boxes, int row, const PlainLook& plain, const QRect& area);

    PictureCache& cache_;
};

} // namespace queltan
