#pragma once

#include <QPushButton>

namespace queltan {

// A push button that reports mouse-down and mouse-move with the buttons as 1 left, 2 right, 4 middle
// (added up for a move) and the modifiers as 1 Shift, 2 Ctrl, 4 Alt. It still looks and presses like
// any button.
class PageButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

signals:
    void mouseDown(int button, int shift, float x, float y);
    void mouseMove(int buttons, int shift, float x, float y);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

} // namespace queltan
