#include "window/page_view.h"

#include <QAccessible>
#include <QApplication>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRawFont>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "window/accessibility.h"
#include "window/font_choice.h"
#include "window/layout.h"
#include "window/qt_workarounds/qt_workarounds.h"

namespace queltan {
namespace {

// The smallest rectangle holding both, as QRect::operator| makes it, but at compile time.
constexpr QRect united(const QRect& a, const QRect& b)
{
    return {QPoint(std::min(a.left(), b.left()), std::min(a.top(), b.top())),
            QPoint(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom()))};
}

// Whether two valid rectangles share a pixel, as QRect::intersects says, without a call into Qt:
// a page's paint asks it of every cell and row.
constexpr bool overlap(const QRect& a, const QRect& b)
{
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

// The part of the window the page takes: the grid, its row labels and the address label.
constexpr QRect page_in_window()
{
    QRect page = layout::lbl_addr();
    for (int row = 0; row < page_rows; ++row) {
        page = united(united(page, layout::chars(row)),
                      united(layout::bits(row * row_bits), layout::bits(row * row_bits + row_bits - 1)));
    }
    return page;
}

constexpr QPoint page_origin = page_in_window().topLeft();

// Where each cell lies in the page, and each row of boxes: fixed by the design, so worked out once.
constexpr std::array<QRect, PageView::cell_count> cells = [] {
    std::array<QRect, PageView::cell_count> in_page;
    for (int each = 0; each < PageView::cell_count; ++each) {
        const QRect in_window = each < box_count ? layout::bits(each)
            : each < PageView::address_label     ? layout::chars(each - PageView::first_row_label)
                                                 : layout::lbl_addr();
        in_page[each] = in_window.translated(-page_origin);
    }
    return in_page;
}();

constexpr std::array<QRect, page_rows> rows = [] {
    std::array<QRect, page_rows> in_page;
    for (int row = 0; row < page_rows; ++row)
        in_page[row] = united(cells[row * row_bits], cells[row * row_bits + row_bits - 1]);
    return in_page;
}();

// A row's picture serves every row: each row's boxes lie where the first row's do in it.
static_assert([] {
    for (int box = 0; box < box_count; ++box) {
        const QRect& in_first = cells[box % row_bits];
        if (cells[box].size() != in_first.size() ||
            cells[box].topLeft() - rows[box / row_bits].topLeft() != in_first.topLeft() - rows[0].topLeft())
            return false;
    }
    return true;
}());

const QRect& row_rect(int row) { return rows[row]; }

// Sets up `painter` as Qt sets up the painter a widget of these roles paints itself with. Styles read
// it: the Windows style draws its focus dots in the inverse of the painter's background.
void paint_as(QPainter& painter, const QPalette& palette, QPalette::ColorRole foreground,
              QPalette::ColorRole background, const QFont& font, Qt::LayoutDirection direction)
{
    painter.setPen(QPen(palette.brush(foreground), 1));
    painter.setBackground(palette.brush(background));
    painter.setFont(font);
    painter.setLayoutDirection(direction);
}

// The part of `area` that none of `under` lies over, cut from whichever side loses least.
QRect clear_of(QRect area, const std::vector<QRect>& under)
{
    for (const QRect& other : under) {
        if (!overlap(area, other)) // most are far off; this asks without a call into Qt
            continue;
        const QRect covered = area & other;
        const QRect cuts[] = {area.adjusted(covered.right() + 1 - area.left(), 0, 0, 0),
                              area.adjusted(0, 0, covered.left() - 1 - area.right(), 0),
                              area.adjusted(0, covered.bottom() + 1 - area.top(), 0, 0),
                              area.adjusted(0, 0, 0, covered.top() - 1 - area.bottom())};
        area = *std::max_element(std::begin(cuts), std::end(cuts), [](const QRect& a, const QRect& b) {
            return (a.isValid() ? a.width() * a.height() : 0) < (b.isValid() ? b.width() * b.height() : 0);
        });
        if (!area.isValid())
            return {};
    }
    return area;
}

// `area` less `hole`, in the rectangles a QRegion would hold: the band above the hole, the parts
// left and right of it, the band below. Worked out here, since the constructor asks it a few
// hundred times and a region allocates each time.
std::vector<QRect> without(const QRect& area, const QRect& hole)
{
    if (!hole.isValid() || !overlap(area, hole))
        return {area};
    const QRect cut(QPoint(std::max(area.left(), hole.left()), std::max(area.top(), hole.top())),
                    QPoint(std::min(area.right(), hole.right()), std::min(area.bottom(), hole.bottom())));
    std::vector<QRect> parts;
    if (cut.top() > area.top())
        parts.emplace_back(area.topLeft(), QPoint(area.right(), cut.top() - 1));
    if (cut.left() > area.left())
        parts.emplace_back(QPoint(area.left(), cut.top()), QPoint(cut.left() - 1, cut.bottom()));
    if (cut.right() < area.right())
        parts.emplace_back(QPoint(cut.right() + 1, cut.top()), QPoint(area.right(), cut.bottom()));
    if (cut.bottom() < area.bottom())
        parts.emplace_back(QPoint(area.left(), cut.bottom() + 1), area.bottomRight());
    return parts;
}

// `picture` once `paint` has painted on it, copied: a picture painted on keeps the paint engine it
// was painted with, some KB, and the page keeps a few hundred pictures.
QPixmap painted(QPixmap picture, const std::function<void(QPainter&)>& paint)
{
    QPainter on_picture(&picture);
    paint(on_picture);
    on_picture.end();
    return picture.copy();
}

// The lines of `picture`'s edges that show nothing: top, bottom, left and right.
std::array<bool, 4> clear_edges(const QPixmap& picture)
{
    const QImage image = picture.toImage();
    std::array<bool, 4> clear{true, true, true, true};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 0)
                continue;
            clear[0] = clear[0] && y != 0;
            clear[1] = clear[1] && y != image.height() - 1;
            clear[2] = clear[2] && x != 0;
            clear[3] = clear[3] && x != image.width() - 1;
        }
    }
    return clear;
}

} // namespace

PageView::PageView(QWidget* parent, std::function<QString(int)> name)
    : QWidget(parent), name_(std::move(name)), row_font_(fixed_font(false)), address_font_(fixed_font(true))
{
    setObjectName("page");
    setGeometry(page_in_window());
    // A box takes the focus by Tab or by a click on it; a click on a label or between boxes does
    // not, as on controls of their own (see mousePressEvent).
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    // It paints every pixel itself: the window's background only where nothing of the page lies.
    setAttribute(Qt::WA_OpaquePaintEvent);
    checks_.fill(0xFF); // as designed; the first page sets them from the image
    // Each block of eight rows with its labels is one rectangle, so a step paints five rectangles in
    // all: cut into more, the page would be painted in strips, each picture once a strip.
    std::array<QRect, page_rows / layout::twips::rows_per_block> blocks;
    std::vector<QRect> under{cell_rect(address_label)}; // what is painted before a row
    for (int row = 0; row < page_rows; ++row) {
        blocks[row / layout::twips::rows_per_block] |= cell_rect(first_row_label + row) | row_rect(row);
        under.push_back(cell_rect(first_row_label + row));
    }
    for (int row = 0; row < page_rows; ++row) {
        insides_[row] = clear_of(row_rect(row), under);
        for (const QRect& strip : without(row_rect(row), insides_[row])) {
            const QRect& area = rows[row];
            strips_[row].push_back({strip,
                                    {strip.top() == area.top() && strip.height() == 1,
                                     strip.bottom() == area.bottom() && strip.height() == 1,
                                     strip.left() == area.left() && strip.width() == 1,
                                     strip.right() == area.right() && strip.width() == 1}});
            // What of it nothing lies under but the background.
            std::vector<QRect> bare{strip};
            for (const QRect& other : under) {
                if (std::none_of(bare.begin(), bare.end(), [&](const QRect& part) { return overlap(part, other); }))
                    continue; // most lie far off
                std::vector<QRect> rest;
                for (const QRect& part : bare) {
                    const std::vector<QRect> left = without(part, other);
                    rest.insert(rest.end(), left.begin(), left.end());
                }
                bare = std::move(rest);
            }
            bare_strips_.insert(bare_strips_.end(), bare.begin(), bare.end());
        }
        under.push_back(row_rect(row));
    }
    page_area_ = cell_rect(address_label);
    for (const QRect& block : blocks)
        page_area_ += block;
}

QRect PageView::cell_rect(int cell) { return cells[cell]; }

int PageView::box_at(const QPoint& point) const
{
    // Neighbours overlap by a pixel; the later box lies above, as a later sibling widget would.
    for (int box = box_count - 1; box >= 0; --box) {
        if (cell_rect(box).contains(point))
            return box;
    }
    return -1;
}

void PageView::set_checked(int box, bool checked)
{
    if (is_checked(box) == checked)
        return;
    checks_[box / row_bits] ^= 1 << (row_bits - 1 - box % row_bits);
    mark_page();
    if (tells_itself(box)) {
        tell_checked(*this, box);
        return;
    }
    told_.reset(box);
    if (check_read_[box])
        tell_later(checks_changed_, box);
}

bool PageView::set_row_text(int row, const QString& text)
{
    if (texts_[row] == text)
        return false;
    texts_[row] = text;
    mark_page();
    for (int box = row * row_bits; box < (row + 1) * row_bits; ++box)
        told_.reset(box);
    if (!read_any_) // no screen reader has looked: a step's case
        return true;
    if (name_read_[first_row_label + row])
        tell_later(names_changed_, first_row_label + row);
    for (int box = row * row_bits; box < (row + 1) * row_bits; ++box) {
        if (description_read_[box] && !tells_itself(box))
            tell_later(descriptions_changed_, box);
    }
    return true;
}

bool PageView::set_address(const QString& text)
{
    if (address_ == text)
        return false;
    address_ = text;
    mark_page();
    told_.reset();
    for (int cell = 0; read_any_ && cell < cell_count; ++cell) { // a box's name holds its address
        if (name_read_[cell] && (cell == address_label || (cell < box_count && !tells_itself(cell))))
            tell_later(names_changed_, cell);
    }
    return true;
}

// After what the step's focused control says, and once for all steps before it: a drag steps many
// times between two rounds of the event loop.
template <std::size_t cells> void PageView::tell_later(std::bitset<cells>& changed, int cell)
{
    changed.set(cell);
    if (!telling_scheduled_) {
        telling_scheduled_ = true;
        QMetaObject::invokeMethod(this, &PageView::tell_read_changes, Qt::QueuedConnection);
    }
}

// What a client read and has changed since (only what was read is marked changed): a name or
// description it is told to drop (the focused box's go with their text), a check with its value,
// which it then keeps.
void PageView::tell_read_changes()
{
    telling_scheduled_ = false;
    for (int cell = 0; cell < cell_count; ++cell) {
        if (cell < box_count && tells_itself(cell))
            continue;
        if (names_changed_[cell]) {
            name_read_.reset(cell);
            tell_text_dropped(*this, cell, QAccessible::NameChanged);
        }
        if (cell >= box_count)
            continue;
        if (descriptions_changed_[cell]) {
            description_read_.reset(cell);
            tell_text_dropped(*this, cell, QAccessible::DescriptionChanged);
        }
        if (checks_changed_[cell])
            tell_checked(*this, cell);
    }
    names_changed_.reset();
    descriptions_changed_.reset();
    checks_changed_.reset();
}

void PageView::toggle(int box)
{
    if (!isEnabled())
        return;
    checks_[box / row_bits] ^= 1 << (row_bits - 1 - box % row_bits);
    repaint_box(box);
    tell_checked(*this, box);
    emit toggled(box);
}

// A step changes most of the page: the whole page is marked once, at its first change.
void PageView::mark_page()
{
    if (page_marked_)
        return;
    page_marked_ = true;
    update(page_area_);
}

void PageView::repaint_box(int box)
{
    if (!page_marked_)
        update(cell_rect(box));
}

void PageView::set_label_family(const QString& family)
{
    row_font_.setFamilies({family});
    address_font_.setFamilies({family});
    forget_pictures();
    update(page_area_);
}

void PageView::focus_box(int box, Qt::FocusReason reason)
{
    if (hasFocus()) {
        move_focus(box);
        return;
    }
    focus_ = box;
    setFocus(reason);
}

// --- Looks

QStyleOptionButton PageView::plain_option() const
{
    // As QCheckBox::initStyleOption makes it for a box of its own here, in no passing state.
    QStyleOptionButton option;
    option.initFrom(this);
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    option.rect = QRect(QPoint(0, 0), cell_rect(0).size());
    option.fontMetrics = QFontMetrics(QApplication::font("QCheckBox"));
    option.styleObject = nullptr; // no animation: the look is settled at once
    return option;
}

QStyleOptionButton PageView::box_option(int box, const QStyleOptionButton& plain) const
{
    QStyleOptionButton option = plain;
    if (box == focus_ && hasFocus())
        option.state |= QStyle::State_HasFocus;
    if (box == hovered_)
        option.state |= QStyle::State_MouseOver;
    if (box == pressed_ && down_)
        option.state |= QStyle::State_Sunken;
    option.state |= is_checked(box) ? QStyle::State_On : QStyle::State_Off;
    return option;
}

bool PageView::hits(int box, const QPoint& point) const
{
    const QStyleOptionButton option = box_option(box, plain_option());
    return style()
        ->subElementRect(QStyle::SE_CheckBoxClickRect, &option, this)
        .contains(point - cell_rect(box).topLeft());
}

void PageView::draw_box(QPainter& painter, const QPoint& at, const QStyleOptionButton& option) const
{
    painter.save();
    painter.translate(at);
    painter.setClipRect(option.rect, Qt::IntersectClip);
    paint_as(painter, option.palette, QPalette::ButtonText, QPalette::Button, QApplication::font("QCheckBox"),
             option.direction);
    style()->drawControl(QStyle::CE_CheckBox, &option, &painter, this);
    painter.restore();
}

QPixmap PageView::new_picture(const QSize& size, const QColor* opaque) const
{
    // Filled with an opaque colour from the start, a picture has no alpha channel and draws as a copy.
    QPixmap picture(size * pictures_ratio_);
    picture.setDevicePixelRatio(pictures_ratio_);
    picture.fill(opaque ? *opaque : QColor(Qt::transparent));
    return picture;
}

void PageView::make_box_pictures(const QStyleOptionButton& plain)
{
    if (!box_pictures_[0].isNull())
        return;
    box_edges_clear_ = {true, true, true, true};
    for (bool checked : {false, true}) {
        QStyleOptionButton option = plain;
        option.state |= checked ? QStyle::State_On : QStyle::State_Off;
        QPixmap& picture = box_pictures_[checked];
        picture = painted(new_picture(option.rect.size()), [&](QPainter& on) { draw_box(on, QPoint(0, 0), option); });
        const std::array<bool, 4> clear = clear_edges(picture);
        for (std::size_t edge = 0; edge < clear.size(); ++edge)
            box_edges_clear_[edge] = box_edges_clear_[edge] && clear[edge];
    }
}

// The boxes of a row, each as the style draws it: a box in no passing state from one of two
// pictures, cleared or checked.
void PageView::draw_boxes(QPainter& painter, int row, const QPoint& origin, const QStyleOptionButton& plain)
{
    const std::array<int, 3> passing = passing_boxes();
    for (int box = row * row_bits; box < (row + 1) * row_bits; ++box) {
        const QPoint at = cells[box].topLeft() - origin;
        // A box in a passing state straight from the style: some styles (Adwaita) draw a focused box
        // that does not blend as a picture the same.
        if (std::find(passing.begin(), passing.end(), box) != passing.end())
            draw_box(painter, at, box_option(box, plain));
        else
            painter.drawPixmap(at, box_pictures_[is_checked(box)]);
    }
}

// The boxes in a passing state: the focused, the hovered and the pressed one, -1 for none.
std::array<int, 3> PageView::passing_boxes() const
{
    return {hasFocus() ? focus_ : -1, hovered_, down_ ? pressed_ : -1};
}

// The one box of `row` in a passing state (focused, hovered or pressed), with the state's bits as
// a picture's key keeps them; -1 for none, -2 for more than one.
std::pair<int, int> PageView::passing_box(int row, const QStyleOptionButton& plain) const
{
    int found = -1;
    for (int box : passing_boxes()) {
        if (box < 0 || box / row_bits != row || box == found)
            continue;
        if (found >= 0)
            return {-2, 0};
        found = box;
    }
    if (found < 0)
        return {-1, 0};
    const QStyle::State state = box_option(found, plain).state;
    const int bits = (state & QStyle::State_HasFocus ? 1 : 0) | (state & QStyle::State_MouseOver ? 2 : 0) |
        (state & QStyle::State_Sunken ? 4 : 0) | (state & QStyle::State_On ? 8 : 0) |
        (state & QStyle::State_KeyboardFocusChange ? 16 : 0);
    return {found, bits};
}

// How a box in a passing state looks, from pictures of it made once a state: which of its edges
// show nothing, and whether it is drawn exactly as the box in no passing state, over nothing and
// over black and white, as a focused box is in styles that mark the focus only after a key.
const PageView::PassingLook& PageView::passing_look(int box, int bits, const QStyleOptionButton& plain)
{
    std::optional<PassingLook>& kept = passing_looks_[bits];
    if (!kept) {
        const QStyleOptionButton passing = box_option(box, plain);
        QStyleOptionButton settled = plain;
        settled.state |= passing.state & QStyle::State_On ? QStyle::State_On : QStyle::State_Off;
        const auto drawn = [&](const QStyleOptionButton& option, const QColor* under) {
            return painted(new_picture(plain.rect.size(), under),
                           [&](QPainter& on) { draw_box(on, QPoint(0, 0), option); })
                .toImage();
        };
        const QImage over_nothing = drawn(passing, nullptr);
        kept = PassingLook{clear_edges(QPixmap::fromImage(over_nothing)), over_nothing == drawn(settled, nullptr)};
        for (const QColor under : {QColor(Qt::black), QColor(Qt::white)})
            kept->plain = kept->plain && drawn(passing, &under) == drawn(settled, &under);
    }
    return *kept;
}

// A row with no box in a passing state is drawn from pictures made the first time they are needed,
// so that it costs about the same whatever its checks; with one box in a passing state, from one
// picture of the row by its checks and that box's state, from the second time they show. Over a
// solid `backdrop`, the part of the row that nothing painted before lies under is copied from opaque
// pictures, and the rest blended only where a box shows anything there; a box in a passing state is
// drawn over the backdrop, never blended from a picture of its own: some styles (Adwaita, Windows)
// draw a focused box that does not blend as a picture the same.
void PageView::draw_row(QPainter& painter, const QRect& part, int row, const QStyleOptionButton& plain,
                        const QColor* backdrop)
{
    const QRect& area = rows[row];
    const QRect& inside = insides_[row];
    const auto [passing, passing_bits] = passing_rows_ >> row & 1 ? passing_box(row, plain) : std::pair(-1, 0);
    if (passing >= 0) {
        const QPixmap* picture = nullptr;
        if (backdrop && painted_) {
            const int key = checks_[row] | (passing % row_bits + 1) << 8 | passing_bits << 12;
            picture = passing_rows_pictures_.find(key, [&] {
                return painted(new_picture(area.size(), backdrop),
                               [&](QPainter& on) { draw_boxes(on, row, area.topLeft(), plain); });
            });
        }
        if (!picture) {
            if (backdrop)
                painter.fillRect(inside, *backdrop);
            draw_boxes(painter, row, QPoint(0, 0), plain);
            return;
        }
        painter.drawPixmap(inside.topLeft(), *picture, inside.translated(-area.topLeft()));
    } else if (passing == -1 && painted_) {
        draw_settled_row(painter, row, backdrop ? inside : area, backdrop);
        if (!backdrop)
            return;
    } else {
        if (backdrop)
            painter.fillRect(inside, *backdrop);
        draw_boxes(painter, row, QPoint(0, 0), plain);
        return;
    }
    // The strips around the inside, over what was painted before them, where the boxes show anything:
    // a line along an edge of the row is a line along the same edge of its boxes.
    for (const auto& [strip, along] : strips_[row]) {
        if (!overlap(strip, part))
            continue;
        const auto clear = [&along = along](const std::array<bool, 4>& edges_clear) {
            for (std::size_t edge = 0; edge < along.size(); ++edge) {
                if (along[edge] && edges_clear[edge])
                    return true;
            }
            return false;
        };
        const bool plain_clear = clear(box_edges_clear_);
        if (passing < 0 && plain_clear)
            continue;
        for (int box = row * row_bits; box < (row + 1) * row_bits; ++box) {
            const bool is_passing = box == passing;
            const bool drawn_plain = !is_passing || passing_look(box, passing_bits, plain).plain;
            if (drawn_plain ? plain_clear : clear(passing_look(box, passing_bits, plain).edges_clear))
                continue;
            const QRect target = cells[box] & strip & part;
            if (target.isEmpty())
                continue;
            if (!drawn_plain) {
                painter.save();
                painter.setClipRect(target, Qt::IntersectClip);
                draw_box(painter, cells[box].topLeft(), box_option(box, plain));
                painter.restore();
            } else {
                painter.drawPixmap(target, box_pictures_[is_checked(box)], target.translated(-cells[box].topLeft()));
            }
        }
    }
}

// A picture of `covered` showing the boxes from `from` up to `to` as they look in no passing state.
QPixmap PageView::settled_picture(const QRect& covered, int from, int to, const QColor* backdrop) const
{
    return painted(new_picture(covered.size(), backdrop), [&](QPainter& on) {
        for (int box = from; box < to; ++box)
            on.drawPixmap(cells[box].topLeft() - covered.topLeft(), box_pictures_[is_checked(box)]);
    });
}

// The part `shown` of a row as its boxes look in no passing state: from the row's own picture if it
// is one of the first `whole_rows_kept` checks seen twice, otherwise from the pictures of its two
// halves, each made the first time its boxes' checks show.
void PageView::draw_settled_row(QPainter& painter, int row, const QRect& shown, const QColor* backdrop)
{
    const QRect& area = rows[row];
    const std::uint8_t checks = checks_[row];
    // A part of a picture only over a solid background, where pictures are at a pixel ratio of 1.
    const auto copy = [&](const QRect& target, const QPixmap& picture, const QPoint& picture_at) {
        if (target.size() == picture.deviceIndependentSize().toSize())
            painter.drawPixmap(target.topLeft(), picture);
        else
            painter.drawPixmap(target.topLeft(), picture, target.translated(-picture_at));
    };
    const int first = row * row_bits;
    QPixmap& whole = whole_rows_[checks];
    if (whole.isNull() && whole_rows_made_ < whole_rows_kept && rows_seen_.test(checks)) {
        whole = settled_picture(area, first, first + row_bits, backdrop);
        ++whole_rows_made_;
    }
    rows_seen_.set(checks);
    if (!whole.isNull()) {
        copy(shown, whole, area.topLeft());
        return;
    }
    const int split = cells[first + row_bits / 2].left(); // the fifth box's first column
    for (bool right : {false, true}) {
        const QRect covered =
            right ? area.adjusted(split - area.left(), 0, 0, 0) : area.adjusted(0, 0, split - 1 - area.right(), 0);
        const QRect target = shown & covered;
        if (target.isEmpty())
            continue;
        QPixmap& half = right ? right_halves_[checks & 0x1F] : left_halves_[checks >> 4];
        if (half.isNull())
            half = settled_picture(covered, first + (right ? row_bits / 2 - 1 : 0),
                                   first + (right ? row_bits : row_bits / 2), backdrop);
        copy(target, half, covered.topLeft());
    }
}

// As a frameless plain-text label paints itself, over the window's background.
void PageView::draw_label(QPainter& painter, int cell)
{
    const QRect& area = cells[cell];
    const QString& text = cell == address_label ? address_ : texts_[cell - first_row_label];
    const QPalette& shown = palette();
    const auto draw = [&](QPainter& on, const QRect& where) {
        paint_as(on, shown, QPalette::WindowText, QPalette::Window, label_font(cell), layoutDirection());
        on.fillRect(where, shown.brush(QPalette::Window));
        const int alignment = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignTop);
        style()->drawItemText(&on, where, alignment | Qt::TextHideMnemonic, shown, isEnabled(), text,
                              QPalette::WindowText);
    };
    const auto draw_any = [&](QPainter& on, const QRect& where) {
        if (cell == address_label && isEnabled() && draw_address_glyphs(on, where))
            return;
        // Clipped as a label's own painting is: a glyph's accent may reach above the text's line.
        on.save();
        on.setClipRect(where, Qt::IntersectClip);
        draw(on, where);
        on.restore();
    };
    // A row label shows one of 256 texts, the address one of thousands: of those, the few last
    // seen again, as on a way back through the image.
    const QBrush& fill = shown.brush(QPalette::Window);
    const QColor solid = fill.color();
    const bool opaque = fill.style() == Qt::SolidPattern && fill.isOpaque();
    const auto make = [&] {
        return painted(new_picture(area.size(), opaque ? &solid : nullptr),
                       [&](QPainter& on) { draw_any(on, QRect(QPoint(0, 0), area.size())); });
    };
    const QPixmap* picture = !painted_ ? nullptr
        : cell == address_label        ? address_pictures_.find(text, make)
                                       : label_pictures_.find(text, make);
    if (picture) {
        painter.drawPixmap(area.topLeft(), *picture);
        return;
    }
    draw_any(painter, area);
}

// The address as the label's text layout would place its glyphs, without laying it out anew: its
// characters are hex digits of a fixed-pitch face, each glyph one advance after the one before.
bool PageView::draw_address_glyphs(QPainter& painter, const QRect& area)
{
    if (address_glyphs_.font != address_font_ || address_glyphs_.ratio != pictures_ratio_) {
        address_glyphs_ = {};
        address_glyphs_.font = address_font_;
        address_glyphs_.ratio = pictures_ratio_;
        address_glyphs_.raw = QRawFont::fromFont(address_font_);
        const QString digits = QStringLiteral("0123456789ABCDEF");
        const QList<quint32> indexes = address_glyphs_.raw.glyphIndexesForString(digits);
        if (indexes.size() != digits.size())
            return false;
        std::copy(indexes.begin(), indexes.end(), address_glyphs_.glyphs.begin());
        address_glyphs_.ascent = QFontMetricsF(address_font_).ascent();
        address_glyphs_.usable = true;
    }
    if (!address_glyphs_.usable)
        return false;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    qreal x = 0;
    for (const QChar c : address_) {
        const int digit = c.isDigit() ? c.unicode() - '0' : c.unicode() - 'A' + 10;
        if (digit < 0 || digit > 15)
            return false;
        // A digit's advance is asked for when first shown: each asking loads its glyph.
        std::optional<qreal>& advance = address_glyphs_.advances[digit];
        if (!advance)
            advance = address_glyphs_.raw.advancesForGlyphIndexes(QList<quint32>{address_glyphs_.glyphs[digit]})[0].x();
        glyphs.append(address_glyphs_.glyphs[digit]);
        positions.append(QPointF(x, address_glyphs_.ascent));
        x += *advance;
    }
    const QPalette& shown = palette();
    painter.fillRect(area, shown.brush(QPalette::Window));
    QGlyphRun run;
    run.setRawFont(address_glyphs_.raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.setPen(QPen(shown.brush(QPalette::WindowText), 1));
    painter.drawGlyphRun(area.topLeft(), run);
    painter.restore();
    return true;
}

void PageView::forget_pictures()
{
    box_pictures_ = {};
    whole_rows_ = {};
    whole_rows_made_ = 0;
    rows_seen_.reset();
    left_halves_ = {};
    right_halves_ = {};
    passing_rows_pictures_.clear();
    passing_looks_ = {};
    label_pictures_.clear();
    address_pictures_.clear();
}

void PageView::paintEvent(QPaintEvent* event)
{
    page_marked_ = false;
    // What the window fills its background with, and whether the rows can be drawn opaque over it:
    // in a solid colour, at a pixel ratio of 1, where a picture's pixels are the window's.
    const QWidget& window = *parentWidget();
    const QBrush& background = window.palette().brush(window.backgroundRole());
    const bool solid = background.style() == Qt::SolidPattern && background.isOpaque() && devicePixelRatioF() == 1.0;
    if (pictures_ratio_ != devicePixelRatioF() || pictures_opaque_ != solid) {
        forget_pictures();
        pictures_ratio_ = devicePixelRatioF();
        pictures_opaque_ = solid;
    }
    const QStyleOptionButton plain = plain_option();
    make_box_pictures(plain);
    passing_rows_ = 0;
    for (int box : passing_boxes()) {
        if (box >= 0)
            passing_rows_ |= 1U << (box / row_bits);
    }
    const QColor backdrop = background.color();
    const bool within_page = (event->region() - page_area_).isEmpty(); // as on a step
    QPainter painter(this);
    // Clipped to one rectangle, Qt copies a picture straight; clipped to a region of several, it
    // blends it span by span.
    for (const QRect& part : event->region()) {
        painter.setClipRect(part);
        painter.setBrushOrigin(-pos()); // the window's background, as the window would fill it
        if (!solid) {
            painter.fillRect(part, background);
        } else {
            if (!within_page)
                for (const QRect& rect : QRegion(part) - page_area_)
                    painter.fillRect(rect, background);
            for (const QRect& strip : bare_strips_) {
                if (overlap(strip, part))
                    painter.fillRect(strip & part, background);
            }
        }
        painter.setBrushOrigin(0, 0); // the styles' gradients start at the box
        // Labels first: the design lays the boxes a pixel over the labels beside and above them.
        for (int cell = first_row_label; cell < cell_count; ++cell) {
            if (overlap(part, cells[cell]))
                draw_label(painter, cell);
        }
        for (int row = 0; row < page_rows; ++row) {
            if (overlap(part, rows[row]))
                draw_row(painter, part, row, plain, solid ? &backdrop : nullptr);
        }
    }
    painted_ = true;
}

bool PageView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::EnabledChange:
    case QEvent::WindowActivate: // the palette's colour group changes, and the style's active state
    case QEvent::WindowDeactivate:
        forget_pictures();
        update(page_area_);
        break;
    case QEvent::Leave: set_hovered(-1); break;
    case QEvent::Show: update(page_area_); break; // now, not on the update Qt posts for later

    default:
        if (qt_workarounds::is_screen_change(*event))
            forget_pictures();
        break;
    }
    return QWidget::event(event);
}

// --- Input, as QCheckBox takes it

void PageView::set_hovered(int box)
{
    if (box == hovered_)
        return;
    for (int old_or_new : {hovered_, box}) {
        if (old_or_new >= 0)
            repaint_box(old_or_new);
    }
    hovered_ = box;
}

void PageView::set_down(int box)
{
    const int was = down_ ? pressed_ : -1;
    down_ = box >= 0;
    if (down_)
        pressed_ = box;
    for (int changed : {was, box}) {
        if (changed >= 0)
            repaint_box(changed);
    }
}

void PageView::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const int box = box_at(at);
    if (box < 0) {
        event->ignore();
        return;
    }
    // A box of its own takes the focus on any button's press, wherever in it the press lands; only
    // a left press counts, and only where the style says a press hits the box.
    focus_box(box, Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton || !hits(box, at)) {
        event->ignore();
        return;
    }
    pressed_ = box;
    set_down(box);
}

void PageView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const int under = box_at(at);
    set_hovered(under >= 0 && hits(under, at) ? under : -1);
    if (pressed_ >= 0 && (event->buttons() & Qt::LeftButton) && hits(pressed_, at) != down_)
        set_down(down_ ? -1 : pressed_);
}

void PageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || pressed_ < 0) {
        event->ignore();
        return;
    }
    const int box = std::exchange(pressed_, -1);
    const bool click = down_ && hits(box, event->position().toPoint());
    set_down(-1);
    if (click)
        toggle(box);
}

void PageView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Select:
    case Qt::Key_Space:
        if (!event->isAutoRepeat())
            set_down(focus_);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int was = focus_;
        arrow(event->key());
        if (focus_ == was) // nothing there: the window may want the key
            event->ignore();
        return;
    }
    default:
        if (event->matches(QKeySequence::Cancel) && down_) {
            set_down(-1);
            return;
        }
        event->ignore();
    }
}

void PageView::keyReleaseEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Select || event->key() == Qt::Key_Space) && !event->isAutoRepeat()) {
        if (down_ && pressed_ == focus_) {
            set_down(-1);
            pressed_ = -1;
            toggle(focus_);
        }
        return;
    }
    event->ignore();
}

// The box nearest in the arrow's direction, as a check box of a button group finds its next one.
void PageView::arrow(int key)
{
    const QRect target = cell_rect(focus_);
    const QPoint goal = target.center();
    int candidate = -1;
    int best = -1;
    for (int box = 0; box < box_count; ++box) {
        if (box == focus_)
            continue;
        const QRect rect = cell_rect(box);
        const QPoint p = rect.center();
        const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down;
        int score;
        if (rect.x() < target.right() && target.x() < rect.right() && vertical)
            score = (qAbs(p.y() - goal.y()) << 16) + qAbs(p.x() - goal.x());
        else if (rect.y() < target.bottom() && target.y() < rect.bottom() && !vertical)
            score = (qAbs(p.x() - goal.x()) << 16) + qAbs(p.y() - goal.y());
        else
            score = (1 << 30) + (p.y() - goal.y()) * (p.y() - goal.y()) + (p.x() - goal.x()) * (p.x() - goal.x());
        if (score > best && candidate >= 0)
            continue;
        const bool ahead = key == Qt::Key_Up ? p.y() < goal.y()
            : key == Qt::Key_Down            ? p.y() > goal.y()
            : key == Qt::Key_Left            ? p.x() < goal.x()
                                             : p.x() > goal.x();
        if (ahead) {
            candidate = box;
            best = score;
        }
    }
    if (candidate >= 0) {
        window()->setAttribute(Qt::WA_KeyboardFocusChange); // as a focus moved by key between widgets
        move_focus(candidate);
    }
}

bool PageView::focusNextPrevChild(bool next)
{
    if (hasFocus() && (next ? focus_ < box_count - 1 : focus_ > 0)) {
        window()->setAttribute(Qt::WA_KeyboardFocusChange);
        move_focus(focus_ + (next ? 1 : -1));
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void PageView::move_focus(int box)
{
    if (box == focus_)
        return;
    if (down_ && pressed_ == focus_) // a box that loses the focus is no longer held down
        set_down(-1);
    repaint_box(focus_);
    focus_ = box;
    repaint_box(focus_);
    focus_told_ = false;
    QMetaObject::invokeMethod(this, &PageView::tell_focus, Qt::QueuedConnection);
}

void PageView::focusInEvent(QFocusEvent* event)
{
    if (event->reason() == Qt::TabFocusReason)
        focus_ = 0;
    else if (event->reason() == Qt::BacktabFocusReason)
        focus_ = box_count - 1;
    repaint_box(focus_);
    // After Qt's own focus event for this widget, which has gone out by now: told the other way
    // round, a screen reader would end on this widget rather than on the box.
    focus_told_ = false;
    QMetaObject::invokeMethod(this, &PageView::tell_focus, Qt::QueuedConnection);
}

void PageView::focusOutEvent(QFocusEvent* event)
{
    if (event->reason() != Qt::PopupFocusReason && down_)
        set_down(-1);
    repaint_box(focus_);
}

void PageView::tell_focus()
{
    if (focus_told_ || !hasFocus())
        return;
    focus_told_ = true;
    const int box = focus_;
    // What a screen reader keeps of the box may be from an earlier page: it hears that first.
    if (!told_.test(box)) {
        told_.set(box);
        tell_box_changed(*this, box);
    }
    tell_box_focus(*this, box);
}

QAccessibleInterface* BitCell::accessible() const { return page_cell(*page_, index_); }
QAccessibleInterface* LabelCell::accessible() const { return page_cell(*page_, cell_); }

} // namespace queltan
