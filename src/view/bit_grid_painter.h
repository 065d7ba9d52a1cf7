#pragma once

#include <array>

#include <QHash>
#include <QPixmap>
#include <QRegion>
#include <QStyle>

#include "rom/editor_state.h"
#include "view/bit_box.h"

class QPainter;

namespace queltan {

// Paints the 256 boxes of the page as the style draws them, in one pass. Renderings are cached: one
// per look of a single box, and one per byte value for a row of eight boxes in their plain looks (not
// focused, hovered or pressed), so a page step mostly blits 32 rows. At most a few hundred small
// pictures (256 byte values in an active and an inactive window), some 4 MB.
class BitGridPainter {
public:
    using Boxes = std::array<BitBox*, box_count>;

    void paint(QPainter& painter, const Boxes& boxes, const QRegion& region);

    // Everything a style's rendering of an uncaptioned box depends on.
    struct Look {
        QStyle::State state;
        QSize size;
        qreal ratio;
        qint64 palette;
        const QStyle* style;
        Qt::LayoutDirection direction;
        int row_byte; // -1 for a single box, else the byte a plain row shows

        bool operator==(const Look&) const = default;
    };

private:
    const QPixmap& box_picture(const BitBox& box, const QStyleOptionButton& option, const Look& look);
    const QPixmap& row_picture(const Boxes& boxes, int row, int byte, const Look& look);

    QHash<Look, QPixmap> pictures_;
};

} // namespace queltan
