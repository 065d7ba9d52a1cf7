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

const QPixmap& BitGridPainter::box_picture(const BitBox& box, const QStyleOptionButton& option)
{
    const PictureCache::Key key{
        PictureCache::Kind::box,           option.state,    0, {}, {}, box.size(), box.devicePixelRatioF(),
        box.palette().currentColorGroup(), option.direction};
    return cache_.picture(key, [&](QPainter& picture) { draw_box(picture, box, option); });
}

void BitGridPainter::paint(QPainter& painter, const Boxes& boxes, const QRegion& region)
{
    for (int row = 0; row < page_rows; ++row) {
        const BitBox& first = box_at(boxes, row, 0);
        const QRect last = box_at(boxes, row, row_bits - 1).geometry();
        const QRect row_area = first.geometry().united(last);
        if (!region.intersects(row_area))
            continue;

        std::array<QStyleOptionButton, row_bits> options;
        bool plain = true;
        int checks = 0;
        for (int column = 0; column < row_bits; ++column) {
            const BitBox& box = box_at(boxes, row, column);
            options[column] = box.look();
            const QStyle::State state = options[column].state;
            plain = plain && !(state & transient_states) && box.isVisible() &&
                (state & ~check_states) == (options[0].state & ~check_states);
            checks |= box.isChecked() ? 1 << column : 0;
        }
        if (plain) {
            const PictureCache::Key key{PictureCache::Kind::box_row,
                                        options[0].state & ~check_states,
                                        checks,
                                        {},
                                        {},
                                        row_area.size(),
                                        first.devicePixelRatioF(),
                                        first.palette().currentColorGroup(),
                                        options[0].direction};
            // The eight boxes' pictures composed in the order the window stacks them; neighbours overlap.
            painter.drawPixmap(first.pos(), cache_.picture(key, [&](QPainter& picture) {
                for (int column = 0; column < row_bits; ++column) {
                    const BitBox& box = box_at(boxes, row, column);
                    picture.drawPixmap(box.pos() - first.pos(), box_picture(box, options[column]));
                }
            }));
            continue;
        }
        // Boxes in a passing state are drawn as they are, the others from their pictures.
        for (int column = 0; column < row_bits; ++column) {
            const BitBox& box = box_at(boxes, row, column);
            if (!box.isVisible() || !region.intersects(box.geometry()))
                continue;
            const QStyleOptionButton& option = options[column];
            if (option.state & transient_states) {
                painter.save();
                painter.translate(box.pos());
                draw_box(painter, box, option);
                painter.restore();
                continue;
            }
            painter.drawPixmap(box.pos(), box_picture(box, option));
        }
    }
}

} // namespace queltan
