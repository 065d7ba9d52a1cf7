#include "window/bit_grid_painter.h"

#include <QPainter>
#include <QStyleOptionButton>

#include "window/bit_box.h"
#include "window/control_painter.h"

namespace queltan {
namespace {

constexpr QStyle::State transient_states = QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Sunken;
constexpr QStyle::State check_states = QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange;

const BitBox& box_at(const BitGridPainter::Boxes& boxes, int row, int column)
{
    return *boxes[row * row_bits + column];
}

QRect row_area(const BitGridPainter::Boxes& boxes, int row)
{
    return box_at(boxes, row, 0).geometry().united(box_at(boxes, row, row_bits - 1).geometry());
}

// What the box paints itself, with `painter` at the box's origin: set up as for the box, clipped to it.
void draw_box(QPainter& painter, const BitBox& box, const QStyleOptionButton& option)
{
    painter.save();
    painter.setClipRect(box.rect(), Qt::IntersectClip);
    paint_as(painter, box);
    box.style()->drawControl(QStyle::CE_CheckBox, &option, &painter, &box);
    painter.restore();
}

} // namespace

// How the eight boxes of a row look: whether they differ in nothing but their checks (none focused,
// hovered, pressed or hidden), and which are checked.
struct BitGridPainter::RowLook {
    std::array<QStyleOptionButton, row_bits> options;
    bool plain = true;
    int checks = 0; // bit c for column c
};

BitGridPainter::RowLook BitGridPainter::row_look(const Boxes& boxes, int row)
{
    RowLook look;
    for (int column = 0; column < row_bits; ++column) {
        const BitBox& box = box_at(boxes, row, column);
        look.options[column] = box.look();
        const QStyle::State state = look.options[column].state;
        look.plain = look.plain && !(state & transient_states) && box.isVisible() &&
            (state & ~check_states) == (look.options[0].state & ~check_states);
        look.checks |= box.isChecked() ? 1 << column : 0;
    }
    return look;
}

const QPixmap& BitGridPainter::box_picture(const BitBox& box, const QStyleOptionButton& option)
{
    const PictureCache::Key key{
        PictureCache::Kind::box,           option.state,    0, {}, {}, box.size(), box.devicePixelRatioF(),
        box.palette().currentColorGroup(), option.direction};
    return cache_.picture(key, [&](QPainter& picture) { draw_box(picture, box, option); });
}

void BitGridPainter::draw_plain_row(QPainter& painter, const Boxes& boxes, int row, const RowLook& look)
{
    const BitBox& first = box_at(boxes, row, 0);
    const QStyleOptionButton& option = look.options[0];
    const PictureCache::Key key{PictureCache::Kind::box_row,
                                option.state & ~check_states,
                                look.checks,
                                {},
                                {},
                                row_area(boxes, row).size(),
                                first.devicePixelRatioF(),
                                first.palette().currentColorGroup(),
                                option.direction};
    // The eight boxes' pictures composed in the order the window stacks them; neighbours overlap.
    painter.drawPixmap(first.pos(), cache_.picture(key, [&](QPainter& picture) {
        for (int column = 0; column < row_bits; ++column) {
            const BitBox& box = box_at(boxes, row, column);
            picture.drawPixmap(box.pos() - first.pos(), box_picture(box, look.options[column]));
        }
    }));
}

// Boxes in a passing state are drawn as they are, the others from their pictures.
void BitGridPainter::draw_boxes(QPainter& painter, const Boxes& boxes, int row, const RowLook& look,
                                const QRegion& region)
{
    for (int column = 0; column < row_bits; ++column) {
        const BitBox& box = box_at(boxes, row, column);
        if (!box.isVisible() || !region.intersects(box.geometry()))
            continue;
        const QStyleOptionButton& option = look.options[column];
        if (!(option.state & transient_states)) {
            painter.drawPixmap(box.pos(), box_picture(box, option));
            continue;
        }
        painter.save();
        painter.translate(box.pos());
        draw_box(painter, box, option);
        painter.restore();
    }
}

void BitGridPainter::paint(QPainter& painter, const Boxes& boxes, const QRegion& region)
{
    for (int row = 0; row < page_rows; ++row) {
        if (!region.intersects(row_area(boxes, row)))
            continue;
        const RowLook look = row_look(boxes, row);
        if (look.plain)
            draw_plain_row(painter, boxes, row, look);
        else
            draw_boxes(painter, boxes, row, look, region);
    }
}

} // namespace queltan
