#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QAccessible>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QRawFont>
#include <QRegion>
#include <QSet>
#include <QString>
#include <QWidget>

#include "core/editor_state.h"

class QAccessibleInterface;
class QPainter;
class QStyleOptionButton;

namespace queltan {

// Pictures kept by key, at most `size` of them; the oldest goes when a new one comes. Each is made
// the first time its key is asked for when `size` holds every key there is, otherwise from the
// second time (a picture shown once is not worth making).
template <typename Key, int size, bool every_key_fits = false> class KeptPictures {
public:
    // The picture for `key`, made by `make` if it is to be kept; nullptr when it is not (yet).
    template <typename Make> const QPixmap* find(const Key& key, const Make& make)
    {
        if (const auto kept = index_.constFind(key); kept != index_.cend())
            return &slots_[*kept].second;
        if constexpr (!every_key_fits) {
            if (!seen(key))
                return nullptr;
        }
        auto& [old_key, picture] = slots_[next_];
        if (!picture.isNull())
            index_.remove(old_key);
        old_key = key;
        picture = make();
        index_.insert(key, next_);
        next_ = (next_ + 1) % size;
        return &picture;
    }
    void clear()
    {
        index_.clear();
        slots_ = {};
        seen_.clear();
        seen_order_ = {};
    }

private:
    // Whether `key` has been asked for before; remembers it otherwise, among the last 2 * size.
    bool seen(const Key& key)
    {
        if (seen_.contains(key))
            return true;
        auto& oldest = seen_order_[next_seen_];
        if (oldest)
            seen_.remove(*oldest);
        oldest = key;
        seen_.insert(key);
        next_seen_ = (next_seen_ + 1) % seen_order_.size();
        return false;
    }

    QHash<Key, int> index_;
    std::array<std::pair<Key, QPixmap>, size> slots_{};
    int next_ = 0;
    QSet<Key> seen_;
    std::array<std::optional<Key>, every_key_fits ? 0 : 2 * size> seen_order_{};
    std::size_t next_seen_ = 0;
};

// The page: the 256 bit boxes, the 32 row labels and the address label, as one widget. It holds
// what the window was last told to show (each row's checks, the row texts, the address) and nothing
// else: it paints from that, toggles it on input, and answers assistive technology from it, each box
// and label an accessible child of its own (see accessibility.cpp). A box looks and acts as a check
// box of the system's style, a label as a plain label; styles that animate are asked not to, so a
// kept picture holds no frame from the middle of a change.
class PageView : public QWidget {
    Q_OBJECT
    // Styles of the KDE family read this property and leave the widget unanimated.
    Q_PROPERTY(bool _kde_no_animations READ no_animations CONSTANT)
public:
    // The accessible children, in this order: the boxes, the row labels, the address label.
    static constexpr int first_row_label = box_count;
    static constexpr int address_label = box_count + page_rows;
    static constexpr int cell_count = address_label + 1;

    // `name` gives what assistive technology calls box k, e.g. "8020 bit 7".
    PageView(QWidget* parent, std::function<QString(int)> name);

    // What the window shows. The setters paint the change and tell no one of it: they are the
    // page's own; the texts' setters say whether the text changed.
    void set_checked(int box, bool checked);
    bool is_checked(int box) const { return (checks_[box / row_bits] >> (row_bits - 1 - box % row_bits)) & 1; }
    bool set_row_text(int row, const QString& text);
    bool set_address(const QString& text);
    const QString& row_text(int row) const { return texts_[row]; }
    const QString& address() const { return address_; }

    // Paints what the window has marked of the page, now.
    void paint_marked_now()
    {
        if (page_marked_)
            repaint(page_area_);
    }

    // An edit of box k, as a click makes it: the box flips and `toggled` is emitted once.
    void toggle(int box);

    // Where each cell lies, in this widget's coordinates; the box under a point (-1 for none).
    static QRect cell_rect(int cell);
    int box_at(const QPoint& point) const;

    // The box that has, or gets, the focus when this widget has it.
    int focused_box() const { return focus_; }
    // Gives box k the focus.
    void focus_box(int box, Qt::FocusReason reason = Qt::OtherFocusReason);

    QString box_name(int box) const { return name_(box); }

    // Assistive technology read cell `cell`'s name or description (`kind`), or box `box`'s check. A
    // client keeps what it read (the AT-SPI library does) until it hears of a change, so a step tells
    // only what a screen reader has looked at: a text read is told once when it changes (the client
    // asks again), a check read each time, as the client keeps the value it is told.
    void note_read(int cell, QAccessible::Text kind) const
    {
        read_any_ = true;
        if (kind == QAccessible::Name)
            name_read_.set(cell);
        else if (kind == QAccessible::Description && cell < box_count) // a label's is always empty
            description_read_.set(cell);
    }
    void note_check_read(int box) const
    {
        read_any_ = true;
        check_read_.set(box);
    }
    const QFont& label_font(int cell) const { return cell == address_label ? address_font_ : row_font_; }
    void set_label_family(const QString& family);

    static bool no_animations() { return true; }

signals:
    void toggled(int box);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QStyleOptionButton plain_option() const;
    QStyleOptionButton box_option(int box, const QStyleOptionButton& plain) const;
    bool hits(int box, const QPoint& point) const; // where a press on box k counts, as QCheckBox::hitButton
    void draw_box(QPainter& painter, const QPoint& at, const QStyleOptionButton& option) const;
    QPixmap new_picture(const QSize& size, const QColor* opaque = nullptr) const;
    void make_box_pictures(const QStyleOptionButton& plain);
    void draw_boxes(QPainter& painter, int row, const QPoint& origin, const QStyleOptionButton& plain);
    std::array<int, 3> passing_boxes() const;
    std::pair<int, int> passing_box(int row, const QStyleOptionButton& plain) const;
    struct PassingLook {
        std::array<bool, 4> edges_clear; // top, bottom, left, right
        bool plain;
    };
    const PassingLook& passing_look(int box, int bits, const QStyleOptionButton& plain);
    void draw_row(QPainter& painter, const QRect& part, int row, const QStyleOptionButton& plain,
                  const QColor* backdrop);
    QPixmap settled_picture(const QRect& covered, int from, int to, const QColor* backdrop) const;
    void draw_settled_row(QPainter& painter, int row, const QRect& shown, const QColor* backdrop);
    void draw_label(QPainter& painter, int cell);
    bool draw_address_glyphs(QPainter& painter, const QRect& area);
    void move_focus(int box);
    void arrow(int key);
    void repaint_box(int box);
    void set_hovered(int box);
    void set_down(int box);
    void mark_page();
    void forget_pictures();
    void tell_focus();
    bool tells_itself(int box) const { return box == focus_ && hasFocus(); }
    template <std::size_t cells> void tell_later(std::bitset<cells>& changed, int cell);
    void tell_read_changes();

    std::function<QString(int)> name_;
    std::array<std::uint8_t, page_rows> checks_{}; // row r's boxes, column 0 in the top bit
    std::array<QString, page_rows> texts_;
    QString address_;
    QFont row_font_;
    QFont address_font_;

    int focus_ = 0;
    int hovered_ = -1;  // the box under the pointer, where a press would count
    int pressed_ = -1;  // the box a mouse button or Space went down on
    bool down_ = false; // and it shows pressed
    bool page_marked_ = false;
    std::uint32_t passing_rows_ = 0; // while painting, the rows with a box in a passing state
    bool focus_told_ = true;         // the focused box's focus has been told to assistive technology
    std::bitset<box_count> told_;    // assistive technology has heard the box's texts and check as shown
    // What assistive technology has read and not yet been told changed (see note_read).
    mutable std::bitset<cell_count> name_read_;
    mutable std::bitset<box_count> description_read_;
    mutable std::bitset<box_count> check_read_;
    mutable bool read_any_ = false; // any of them: while nothing was read, a step asks nothing more
    // Of those, what changed and is still to be told, after the focused control has told its own.
    std::bitset<cell_count> names_changed_;
    std::bitset<box_count> descriptions_changed_;
    std::bitset<box_count> checks_changed_;
    bool telling_scheduled_ = false;

    // What a step repaints: the rows, the labels and the address, never what lies above this widget.
    QRegion page_area_;
    // Of each row, the part that no label and no row above lies under.
    std::array<QRect, page_rows> insides_;
    struct Strip {
        QRect rect;
        std::array<bool, 4> along; // which edges of the row it is a line along: top, bottom, left, right
    };
    std::array<std::vector<Strip>, page_rows> strips_; // and the rest of it
    std::vector<QRect> bare_strips_;                   // the parts of those with nothing under them

    // Pictures of the page, forgotten when the look changes; at a pixel ratio of 1, some 1.5 MB at
    // most. A row of eight boxes in no passing state is one picture by its checks, for the first 32
    // checks seen twice (8.8 KB each), or else two, made the first time they show: its left four
    // boxes by their checks (16 of 4.4 KB), and the rest by theirs and the fourth box's, which lies
    // a pixel under the fifth (32 of 4.4 KB); so a row costs about the same whatever its checks. A
    // row with its one box in a passing state is one picture, over a solid background only, by its
    // checks and that box's state (the last 16 seen again, 8.8 KB each). A row label is one picture
    // by its text, made the first time it shows, for every one of the 256 a byte's label may show
    // (2.8 KB each); the address one by its text, the last 32 seen again (4.4 KB each). After the
    // first few steps through an image, a step makes none but a passing row's and an address's.
    std::array<QPixmap, 2> box_pictures_;   // a box in no passing state, cleared and checked
    std::array<bool, 4> box_edges_clear_{}; // and which of their edges show nothing: top, bottom, left, right
    std::array<std::optional<PassingLook>, 32> passing_looks_{}; // a box's, by its passing state
    static constexpr int whole_rows_kept = 32;
    std::array<QPixmap, 1 << row_bits> whole_rows_; // by the row's checks
    int whole_rows_made_ = 0;
    std::bitset<1 << row_bits> rows_seen_;
    std::array<QPixmap, 1 << 4> left_halves_;
    std::array<QPixmap, 1 << 5> right_halves_;
    KeptPictures<int, 16> passing_rows_pictures_;
    KeptPictures<QString, 256, true> label_pictures_;
    KeptPictures<QString, 32> address_pictures_;
    qreal pictures_ratio_ = 0;
    struct AddressGlyphs {
        QFont font;
        qreal ratio = 0;
        QRawFont raw;
        std::array<quint32, 16> glyphs{};
        std::array<std::optional<qreal>, 16> advances{};
        qreal ascent = 0;
        bool usable = false;
    } address_glyphs_;
    bool pictures_opaque_ = false; // the rows' pictures are filled with the window's background
    bool painted_ = false;         // the first paint, at start-up, is drawn as it comes: it makes no picture
};

// Box `index` of the page as the window hands it out (`bits(index)`): a way to the page's own
// state, never a copy of it. Changing it is an edit, as a click is.
class BitCell {
public:
    BitCell(PageView& page, int index) : page_(&page), index_(index) { }

    int index() const { return index_; }
    bool isChecked() const { return page_->is_checked(index_); }
    void setChecked(bool checked) const
    {
        if (checked != isChecked())
            page_->toggle(index_);
    }
    void toggle() const { page_->toggle(index_); }
    // Where it lies, in the window's coordinates.
    QRect geometry() const { return PageView::cell_rect(index_).translated(page_->pos()); }
    QSize size() const { return PageView::cell_rect(index_).size(); }
    int x() const { return geometry().x(); }
    void setFocus() const { page_->focus_box(index_); }
    bool hasFocus() const { return page_->hasFocus() && page_->focused_box() == index_; }
    QAccessibleInterface* accessible() const;
    PageView* page() const { return page_; }
    QString objectName() const { return QStringLiteral("bits(%1)").arg(index_); }

private:
    PageView* page_;
    int index_;
};

// A row label (`chars(row)`) or the address label (`lbl_addr`) of the page, as BitCell is a box.
class LabelCell {
public:
    LabelCell(PageView& page, int cell) : page_(&page), cell_(cell) { }

    QString text() const
    {
        return cell_ == PageView::address_label ? page_->address() : page_->row_text(cell_ - PageView::first_row_label);
    }
    const QFont& font() const { return page_->label_font(cell_); }
    static Qt::Alignment alignment() { return Qt::AlignLeft | Qt::AlignTop; }
    QRect geometry() const { return PageView::cell_rect(cell_).translated(page_->pos()); }
    QSize size() const { return PageView::cell_rect(cell_).size(); }
    int x() const { return geometry().x(); }
    int width() const { return size().width(); }
    QAccessibleInterface* accessible() const;
    QString objectName() const
    {
        return cell_ == PageView::address_label ? QStringLiteral("lbl_addr")
                                                : QStringLiteral("chars(%1)").arg(cell_ - PageView::first_row_label);
    }

private:
    PageView* page_;
    int cell_;
};

} // namespace queltan
