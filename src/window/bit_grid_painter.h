#pragma once

#include <array>

#include <QHash>
#include <QPixmap>
#include <QRegion>
#include <QStyle>

#include "core/editor_state.h"

class QPainter;
class QStyleOptionButton;

namespace queltan {

class BitBox;

// Paints the 256 boxes of the page as the style draws them, in one pass. Renderings are cached: one
// per look of a single box, and one per pattern of checks for a row of eight boxes in their plain looks (not
// focused, hovered or pressed), so a page step mostly blits 32 rows. At most a few hundred small
// pictures (256 patterns in an active and an inactive window), some 4 MB. The boxes share the
// window's style and palette; when either changes, the pictures are forgotten.
class BitGridPainter {
public:
    using Boxes = std::array<BitBox*, box_count>;

    void paint(QPainter& painter, const Boxes& boxes, const QRegion& region);
    void forget_pictures();

    // What else a style's rendering of an uncaptioned box depends on.
    struct BoxLook {
        QStyle::State state;
        QSize size;
        qreal ratio;
        Qt::LayoutDirection direction;

        bool operator==(const BoxLook&) const = default;
    };
    // A row of eight boxes in one plain look, with the checks of `checked`: bit c for column c. The
    // window only paints what the boxes show; which bit of the image a column is stays in the core.
    struct RowLook {
        BoxLook look; // with no check state
        int checked;

        bool operator==(const RowLook&) const = default;
    };

private:
    const QPixmap& box_picture(const BitBox& box, const QStyleOptionButton& option);
    const QPixmap& row_picture(const Boxes& boxes, int row, const RowLook& look);

    QHash<BoxLook, QPixmap> boxes_;
    QHash<RowLook, QPixmap> rows_;
};

} // namespace queltan
