#pragma once

#include <array>
#include <optional>

#include <QRegion>

#include "core/editor_state.h"
#include "window/bit_grid_painter.h"
#include "window/control_painter.h"
#include "window/label_painter.h"
#include "window/picture_cache.h"

class QPainter;
class QWidget;

namespace queltan {

class PageLabel;

// What paints the window's page in place of its controls: the row labels and the address label,
// then the 256 boxes above them, from one store of pictures. The controls tell it what changed;
// it has the window repaint that, and forgets every picture when their looks change.
class PagePainter final : public ControlPainter {
public:
    using Labels = std::array<PageLabel*, page_rows>;

    explicit PagePainter(QWidget& window) : window_(window) { }

    void looks_changed() override;
    void repaint_area(const QRect& area) override;
    void repaint_all() override;

    // The controls a page shows, which live as long as this painter; none may lie over a button.
    void set_page(const BitGridPainter::Boxes& boxes, const Labels& labels, const PageLabel& address);
    // Paints the page's controls again at the next paint, and not the buttons: a page is being shown.
    void repaint_page();
    // Paints what has been marked, now, without waiting for the event loop.
    void paint_marked_now();

    // Paints `region` of the window: the labels, then the boxes.
    void paint(const QRegion& region, const BitGridPainter::Boxes& boxes, const Labels& labels,
               const PageLabel& address);

private:
    void paint_part(QPainter& painter, const QRect& part, const BitGridPainter::Boxes& boxes, const Labels& labels,
                    const PageLabel& address, const BitGridPainter::Backdrop* backdrop);

    QWidget& window_;
    PictureCache pictures_;
    BitGridPainter grid_painter_{pictures_};
    LabelPainter label_painter_{pictures_};
    // The backdrop of the rows now, if the window fills its background with one solid colour.
    std::optional<BitGridPainter::Backdrop> backdrop() const;

    // Where the page's controls lie, again after any was shown, hidden, moved or resized.
    void measure_page();

    const BitGridPainter::Boxes* boxes_ = nullptr;
    const Labels* labels_ = nullptr;
    const PageLabel* address_ = nullptr;
    bool page_moved_ = false;
    QRegion page_area_; // the grid with its row labels, and the address label: two rectangles
    BitGridPainter::Backdrop backdrop_;
    QRegion marked_;           // the areas waiting for the next paint, when neither of these does
    bool all_marked_ = false;  // the whole window waits for its next paint
    bool page_marked_ = false; // the page's controls do
};

} // namespace queltan
