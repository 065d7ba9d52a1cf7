#pragma once

#include <QRect>

class QPainter;
class QWidget;

namespace queltan {

// The window, as the controls it paints in their place see it: they do not paint themselves and
// tell it what changed instead.
class ControlPainter {
public:
    // The style, palette, font or screen of a control changed: every picture may be out of date.
    virtual void looks_changed() = 0;
    // Paints `area` (in the window's coordinates) again at the next paint.
    virtual void repaint_area(const QRect& area) = 0;
    // Paints the whole window again at the next paint: controls were shown, hidden, moved or resized.
    virtual void repaint_all() = 0;

protected:
    ~ControlPainter() = default;
};

// Sets up `painter` as Qt sets up the painter a widget paints itself with: the widget's foreground
// pen, background brush and font. Styles read them: the Windows style draws its focus dots in the
// inverse of the painter's background.
void paint_as(QPainter& painter, const QWidget& widget);

} // namespace queltan
