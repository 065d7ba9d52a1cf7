#include "view/bit_grid_painter.h"

#include <QPainter>
#include <QWidget>

namespace queltan {

size_t qHash(const BitGridPainter::Look& look, size_t seed = 0)
{
    return qHashMulti(seed, uint(look.state), look.size.width(), look.size.height(), look.ratio, look.palette,
                      quintptr(look.style), int(look.direction), look.row_byte);
}

namespace {

constexpr QStyle::State drawn_states = QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange |
                                       QStyle::State_Enabled | QStyle::State_HasFocus | QStyle::State_MouseOver |
                                       QStyle::State_Sunken | QStyle::State_Active | QStyle::State_KeyboardFocusChange;
constexpr QStyle::State transient_states = QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Sunken;
constexpr QStyle::State check_states = QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange;

BitGridPainter::Look look_of(const QStyleOptionButton& option, const BitBox& box, int row_byte)
{
    return {option.state & drawn_states, option.rect.size(), box.devicePixelRatioF(), option.palette.cacheKey(),
            box.style(), option.direction, row_byte};
}

const BitBox& box_at(const BitGridPainter::Boxes& boxes, int row, int column)
{
    return *boxes[static_cast<std::size_t>(row * row_bits + column)];
}

QPixmap transparent_pixmap(QSize size, qreal ratio)
{
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

const QPixmap& BitGridPainter::box_picture(const BitBox& box, const QStyleOptionButton& option, const Look& look)
{
    auto found = pictures_.find(look);
    if (found == pictures_.end()) {
        QPixmap pixmap = transparent_pixmap(look.size, look.ratio);
        QPainter painter(&pixmap);
        box.style()->drawControl(QStyle::CE_CheckBox, &option, &painter, &box);
        painter.end();
        found = pictures_.insert(look, pixmap);
    }
    return *found;
}

const QPixmap& BitGridPainter::row_picture(const Boxes& boxes, int row, int byte, const Look& look)
{
    auto found = pictures_.find(look);
    if (found == pictures_.end()) {
        // The eight boxes composed in the order the window stacks them; neighbours overlap.
        const QPoint origin = box_at(boxes, row, 0).pos();
        const QRect last = box_at(boxes, row, row_bits - 1).geometry();
        QPixmap pixmap = transparent_pixmap(QSize(last.right() - origin.x() + 1, last.height()), look.ratio);
        QPainter painter(&pixmap);
        for (int column = 0; column < row_bits; ++column) {
            const BitBox& box = box_at(boxes, row, column);
            QStyleOptionButton option = box.look();
            option.state = (option.state & ~check_states) |
                           (((byte >> (7 - column)) & 1) ? QStyle::State_On : QStyle::State_Off);
            painter.drawPixmap(box.pos() - origin, box_picture(box, option, look_of(option, box, -1)));
        }
        painter.end();
        found = pictures_.insert(look, pixmap);
    }
    return *found;
}

void BitGridPainter::paint(QPainter& painter, const Boxes& boxes, const QRegion& region)
{
    for (int row = 0; row < page_rows; ++row) {
        const BitBox& first = box_at(boxes, row, 0);
        const QRect row_area = first.geometry().united(box_at(boxes, row, row_bits - 1).geometry());
        if (!region.intersects(row_area))
            continue;

        int byte = 0;
        bool plain = true;
        std::array<QStyleOptionButton, row_bits> options;
        for (int column = 0; column < row_bits; ++column) {
            const BitBox& box = box_at(boxes, row, column);
            options[static_cast<std::size_t>(column)] = box.look();
            byte = byte * 2 + (box.isChecked() ? 1 : 0);
            const QStyle::State state = options[static_cast<std::size_t>(column)].state;
            // A row is drawn from its cached picture only when its boxes differ in nothing but the check.
            plain = plain && !(state & transient_states) && box.isVisible() &&
                    (state & ~check_states) == (options[0].state & ~check_states);
        }
        if (plain) {
            QStyleOptionButton option = options[0];
            option.state &= ~check_states;
            painter.drawPixmap(first.pos(), row_picture(boxes, row, byte, look_of(option, first, byte)));
            continue;
        }
        for (int column = 0; column < row_bits; ++column) {
            const BitBox& box = box_at(boxes, row, column);
            if (!box.isVisible())
                continue;
            const QStyleOptionButton& option = options[static_cast<std::size_t>(column)];
            painter.drawPixmap(box.pos(), box_picture(box, option, look_of(option, box, -1)));
        }
    }
}

} // namespace queltan
