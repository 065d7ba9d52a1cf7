#include "window/bit_grid_painter.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionButton>

#include "window/bit_box.h"
#include "window/control_painter.h"

namespace queltan {
namespace {

constexpr QStyle::State check_states = QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange;
constexpr QStyle::State transient_states = QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Sunken;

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

// How a box in no passing state looks, as one box's option says: every such box of the page
// differs from it in its check alone. Found once a paint, so the boxes need no option of their own.
struct BitGridPainter::PlainLook {
    const QWidget* focus = QApplication::focusWidget();
    QStyleOptionButton option; // check states cleared
    bool enabled = true;
    bool found = false;

    explicit PlainLook(const Boxes& boxes)
    {
        for (const BitBox* box : boxes) {
            if (box->isVisible() && !in_passing_state(*box)) {
                option = box->look();
                option.state &= ~check_states;
                enabled = box->isEnabled();
                found = true;
                return;
            }
        }
    }

    // Focused, hovered or pressed: what a real box shows only for a moment.
    bool in_passing_state(const BitBox& box) const { return &box == focus || box.underMouse() || box.isDown(); }

    // Whether `box` looks as the plain look with its own check.
    bool fits(const BitBox& box) const
    {
        return found && box.isVisible() && !in_passing_state(box) && box.isEnabled() == enabled && !box.isTristate() &&
            box.layoutDirection() == option.direction;
    }

    QStyle::State state_of(const BitBox& box) const
    {
        return option.state | (box.isChecked() ? QStyle::State_On : QStyle::State_Off);
    }

    // The option `box` would paint itself with; it fits.
    QStyleOptionButton option_of(const BitBox& box) const
    {
        QStyleOptionButton own = option;
        own.state = state_of(box);
        own.rect = box.rect();
        own.styleObject = const_cast<BitBox*>(&box);
        return own;
    }
};

const QPixmap& BitGridPainter::box_picture(const BitBox& box, const QStyleOptionButton& option)
{
    const PictureCache::Key key{
        PictureCache::Kind::box,           option.state,    0, {}, {}, box.size(), box.devicePixelRatioF(),
        box.palette().currentColorGroup(), option.direction};
    return cache_.picture(key, [&](QPainter& picture) { draw_box(picture, box, option); });
}

// The checks of a row that fits the plain look, bit c for column c; nothing when it does not fit.
std::optional<int> BitGridPainter::plain_checks(const Boxes& boxes, int row, const PlainLook& plain)
{
    int checks = 0;
    for (int column = 0; column < row_bits; ++column) {
        const BitBox& box = box_at(boxes, row, column);
        if (!plain.fits(box))
            return std::nullopt;
        checks |= box.isChecked() ? 1 << column : 0;
    }
    return checks;
}

void BitGridPainter::draw_plain_row(QPainter& painter, const Boxes& boxes, int row, const PlainLook& plain, int checks)
{
    const BitBox& first = box_at(boxes, row, 0);
    const PictureCache::Key key{PictureCache::Kind::box_row,
                                plain.option.state,
                                checks,
                                {},
                                {},
                                row_area(boxes, row).size(),
                                first.devicePixelRatioF(),
                                first.palette().currentColorGroup(),
                                plain.option.direction};
    // The eight boxes' pictures, in the order the window stacks them; neighbours overlap.
    const auto draw_row = [&](QPainter& on, QPoint origin) {
        for (int column = 0; column < row_bits; ++column) {
            const BitBox& box = box_at(boxes, row, column);
            on.drawPixmap(box.pos() - origin, box_picture(box, plain.option_of(box)));
        }
    };
    const QPixmap* picture =
        cache_.picture_if_seen(key, [&](QPainter& on_picture) { draw_row(on_picture, first.pos()); });
    if (picture)
        painter.drawPixmap(first.pos(), *picture);
    else
        draw_row(painter, {});
}

// Boxes that fit the plain look, or differ from it but not in a passing state, are drawn from their
// pictures; the others straight from the style, as they would paint themselves.
void BitGridPainter::draw_boxes(QPainter& painter, const Boxes& boxes, int row, const PlainLook& plain,
                                const QRect& area)
{
    for (int column = 0; column < row_bits; ++column) {
        const BitBox& box = box_at(boxes, row, column);
        if (!box.isVisible() || !area.intersects(box.geometry()))
            continue;
        const QStyleOptionButton option = plain.fits(box) ? plain.option_of(box) : box.look();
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

void BitGridPainter::paint(QPainter& painter, const Boxes& boxes, const QRect& area)
{
    const PlainLook plain(boxes);
    for (int row = 0; row < page_rows; ++row) {
        if (!area.intersects(row_area(boxes, row)))
            continue;
        if (const std::optional<int> checks = plain_checks(boxes, row, plain))
            draw_plain_row(painter, boxes, row, plain, *checks);
        else
            draw_boxes(painter, boxes, row, plain, area);
    }
}

} // namespace queltan
