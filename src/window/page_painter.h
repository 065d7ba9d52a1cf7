#pragma once

#include <array>

#include <QRegion>

#include "core/editor_state.h"
#include "window/bit_grid_painter.h"
#include "window/control_painter.h"
#include "window/label_painter.h"
#include "window/picture_cache.h"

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

    // Paints `region` of the window: the labels, then the boxes.
    void paint(const QRegion& region, const BitGridPainter::Boxes& boxes, const Labels& labels,
               const PageLabel& address);

private:
    QWidget& window_;
    PictureCache pictures_;
    BitGridPainter grid_painter_{pictures_};
    LabelPainter label_painter_{pictures_};
    bool all_marked_ = false; // the whole window waits for its next paint
};

} // namespace queltan
