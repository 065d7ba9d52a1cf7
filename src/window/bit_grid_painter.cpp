#include "window/bit_grid_painter.h"

#include <QPainter>
#include <QStyleOptionButton>

#include "window/bit_box.h"

namespace queltan {

size_t qHash(const BitGridPainter::BoxLook& look, size_t seed = 0)
{
    return qHashMulti(seed, static_cast<uint>(look.state), look.size.width(), look.size.height(), look.ratio,
                      static_cast<int>(look.direction));
}

size_t qHash(const BitGridPainter::RowLook& look, size_t seed = 0)
{
    return qHashMulti(seed, qHash(look.look), look.checked);
}

namespace {

constexpr QStyle::State drawn_states = QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange |
    QStyle::State_Enabled | QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Sunken |
    QStyle::State_Active | QStyle::State_KeyboardFocusChange;
constexpr QStyle::State transient_states = QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Sunken;
constexpr QStyle::State check_states = QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange;

BitGridPainter::BoxLook look_of(const QStyleOptionButton& option, const BitBox& box)
{
    return {option.state & drawn_states, option.rect.size(), box.devicePixelRatioF(), option.direction};
}

QStyleOptionButton with_check(QStyleOptionButton option, bool checked)
{
    option.state = (option.state & ~check_states) | (checked ? QStyle::State_On : QStyle::State_Off);
    return option;
}

const BitBox& box_at(const BitGridPainter::Boxes& boxes, int row, int column)
{
    return *boxes[row * row_bits + column];
}

QPixmap transparent_pixmap(QSize size, qreal ratio)
{
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

void BitGridPainter::forget_pictures()
{
    boxes_.clear();
    rows_.clear();
}

const QPixmap& BitGridPainter::box_picture(const BitBox& box, const QStyleOptionButton& option)
{
    const BoxLook look = look_of(option, box);
    auto found = boxes_.find(look);
    if (found == boxes_.end()) {
        QPixmap pixmap = transparent_pixmap(look.size, look.ratio);
        QPainter painter(&pixmap);
        box.style()->drawControl(QStyle::CE_CheckBox, &option, &painter, &box);
        painter.end();
        found = boxes_.insert(look, pixmap);
    }
    return *found;
}

const QPixmap& BitGridPainter::row_picture(const Boxes& boxes, int row, const RowLook& look)
{
    auto found = rows_.find(look);
    if (found == rows_.end()) {
        // The eight boxes composed in the order the window stacks them; neighbours overlap.
        const QPoint origin = box_at(boxes, row, 0).pos();
        const QRect last = box_at(boxes, row, row_bits - 1).geometry();
        QPixmap pixmap = transparent_pixmap(QSize(last.right() - origin.x() + 1, last.height()), look.look.ratio);
        QPainter painter(&pixmap);
        for (int column = 0; column < row_bits; ++column) {
            const BitBox& box = box_at(boxes, row, column);
            const bool checked = (look.checked >> column) & 1;
            painter.drawPixmap(box.pos() - origin, box_picture(box, with_check(box.look(), checked)));
        }
        painter.end();
        found = rows_.insert(look, pixmap);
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

        std::array<QStyleOptionButton, row_bits> options;
        bool plain = true;
        for (int column = 0; column < row_bits; ++column) {
            const BitBox& box = box_at(boxes, row, column);
            options[column] = box.look();
            const QStyle::State state = options[column].state;
            // A row is drawn from its cached picture only when its boxes differ in nothing but the check.
            plain = plain && !(state & transient_states) && box.isVisible() &&
                (state & ~check_states) == (options[0].state & ~check_states);
        }
        if (plain) {
            QStyleOptionButton option = options[0];
            option.state &= ~check_states;
            int checked = 0;
            for (int column = 0; column < row_bits; ++column)
                checked |= box_at(boxes, row, column).isChecked() ? 1 << column : 0;
            painter.drawPixmap(first.pos(), row_picture(boxes, row, {look_of(option, first), checked}));
            continue;
        }
        for (int column = 0; column < row_bits; ++column) {
            const BitBox& box = box_at(boxes, row, column);
            if (box.isVisible())
                painter.drawPixmap(box.pos(), box_picture(box, options[column]));
        }
    }
}

} // namespace queltan
