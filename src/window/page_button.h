#pragma once

#include <QPushButton>

namespace queltan {

// A push button that reports mouse-down and mouse-move with the buttons as the core's mouse_button codes
// (added up for a move) and the modifiers as 1 Shift, 2 Ctrl, 4 Alt. It still looks and presses like
// any button. A click that no mouse made (Space, assistive technology, automation) is reported as
// keyActivated, so it can act as a left press does; a mouse click has acted on its press already.
class PageButton : public QPushButton {
    Q_OBJECT
public:
    explicit PageButton(const QString& text, QWidget* parent);

signals:
    void mouseDown(int button, int shift, float x, float y);
    void mouseMove(int buttons, int shift, float x, float y);
    void keyActivated();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool mouse_releasing_ = false;
};

} // namespace queltan
