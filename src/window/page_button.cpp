#include "window/page_button.h"

#include <QMouseEvent>

#include "core/window_port.h"

namespace queltan {
namespace {

int button_code(Qt::MouseButtons buttons)
{
    return (buttons.testFlag(Qt::LeftButton) ? mouse_button::left : 0) |
        (buttons.testFlag(Qt::RightButton) ? mouse_button::right : 0) |
        (buttons.testFlag(Qt::MiddleButton) ? mouse_button::middle : 0);
}

int shift_code(Qt::KeyboardModifiers modifiers)
{
    return (modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0) | (modifiers.testFlag(Qt::ControlModifier) ? 2 : 0) |
        (modifiers.testFlag(Qt::AltModifier) ? 4 : 0);
}

} // namespace

PageButton::PageButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!mouse_releasing_)
            emit keyActivated();
    });
}

void PageButton::mousePressEvent(QMouseEvent* event)
{
    QPushButton::mousePressEvent(event);
    const QPointF at = event->position();
    emit mouseDown(button_code(event->button()), shift_code(event->modifiers()), static_cast<float>(at.x()),
                   static_cast<float>(at.y()));
}

void PageButton::mouseMoveEvent(QMouseEvent* event)
{
    QPushButton::mouseMoveEvent(event);
    const QPointF at = event->position();
    emit mouseMove(button_code(event->buttons()), shift_code(event->modifiers()), static_cast<float>(at.x()),
                   static_cast<float>(at.y()));
}

void PageButton::mouseReleaseEvent(QMouseEvent* event)
{
    mouse_releasing_ = true;
    QPushButton::mouseReleaseEvent(event);
    mouse_releasing_ = false;
}

} // namespace queltan
