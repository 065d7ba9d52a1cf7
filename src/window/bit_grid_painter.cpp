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

// Whether every pixel of `whole` outside `inside` is clear, so nothing of it needs blending there.
bool clear_outside(const QPixmap& whole, const QRect& inside)
{
    const QImage image = whole.toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!inside.contains(x, y) && qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

// The part `inside` of a row's picture `whole`, opaque over `colour`.
QPixmap opaque_part(const QPixmap& whole, const QRect& inside, const QColor& colour)
{
    QPixmap part(inside.size());
    part.fill(colour);
    QPainter painter(&part);
    painter.drawPixmap(QPoint(0, 0), whole, inside);
    return part;
}

// The strips of `area` around `inside`: left and right of it, and above and below it between those.
std::array<QRect, 4> strips_around(const QRect& area, const QRect& inside)
{
    return {QRect(QPoint(area.left(), area.top()), QPoint(inside.left() - 1, area.bottom())),
            QRect(QPoint(inside.right() + 1, area.top()), QPoint(area.right(), area.bottom())),
            QRect(QPoint(inside.left(), area.top()), QPoint(inside.right(), inside.top() - 1)),
            QRect(QPoint(inside.left(), inside.bottom() + 1), QPoint(inside.right(), area.bottom()))};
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
        PictureCache::Kind::box,           option.state,    0, {}, {}, {}, box.size(), box.devicePixelRatioF(),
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

void BitGridPainter::draw_plain_row(QPainter& painter, const Boxes& boxes, int row, const PlainLook& plain, int checks,
                                    const Backdrop* backdrop)
{
    const BitBox& first = box_at(boxes, row, 0);
    const QRect area = row_area(boxes, row);
    const PictureCache::Key key{PictureCache::Kind::box_row,
                                plain.option.state,
                                checks,
                                {},
                                {},
                                {},
                                area.size(),
                                first.devicePixelRatioF(),
                                first.palette().currentColorGroup(),
                                plain.option.direction};
    if (backdrop && draw_opaque_inside(painter, key, area, backdrop->inside[row], backdrop->colour))
        return;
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

// Draws the row's picture as an opaque picture of its inside, a copy, and blends only the strips
// around it, where what was painted before lies under the row, and only when the row's picture shows
// anything there. False when the row's picture has not been made yet.
bool BitGridPainter::draw_opaque_inside(QPainter& painter, const PictureCache::Key& row_key, const QRect& area,
                                        const QRect& inside, const QColor& colour)
{
    if (inside.isEmpty())
        return false;
    PictureCache::Key part_key = row_key;
    part_key.kind = PictureCache::Kind::box_row_part;
    part_key.part = inside.translated(-area.topLeft());
    part_key.size = inside.size();
    PictureCache::Key edges_key = part_key;
    edges_key.kind = PictureCache::Kind::box_row_edges;
    const QPixmap* part = cache_.find(part_key);
    const QPixmap* edges = cache_.find(edges_key);
    if (!part || !edges) {
        const QPixmap* whole = cache_.find(row_key);
        if (!whole)
            return false;
        const QPixmap picture = *whole; // shared: storing may move what `whole` points to
        cache_.store(edges_key, clear_outside(picture, part_key.part) ? QPixmap() : picture);
        cache_.store(part_key, opaque_part(picture, part_key.part, colour));
        part = cache_.find(part_key);
        edges = cache_.find(edges_key);
    }
    painter.drawPixmap(inside.topLeft(), *part);
    if (edges->isNull())
        return true;
    for (const QRect& strip : strips_around(area, inside)) {
        if (!strip.isEmpty())
            painter.drawPixmap(strip.topLeft(), *edges, strip.translated(-area.topLeft()));
    }
    return true;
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

void BitGridPainter::paint(QPainter& painter, const Boxes& boxes, const QRect& area, const Backdrop* backdrop)
{
    const PlainLook plain(boxes);
    for (int row = 0; row < page_rows; ++row) {
        if (!area.intersects(row_area(boxes, row)))
            continue;
        if (const std::optional<int> checks = plain_checks(boxes, row, plain))
            draw_plain_row(painter, boxes, row, plain, *checks, backdrop);
        else
            draw_boxes(painter, boxes, row, plain, area);
    }
}

} // namespace queltan
