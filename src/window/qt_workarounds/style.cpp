#include "window/qt_workarounds/style.h"

#include <QButtonGroup>
#include <QEvent>
#include <QLoggingCategory>

namespace queltan::qt_workarounds {
namespace {

Q_LOGGING_CATEGORY(style_log, "queltan.qt")

} // namespace

void SettledCheckBox::focusInEvent(QFocusEvent* event)
{
    if (!group()) {
        static const bool told = [] {
            qCDebug(style_log) << "a check box outside a button group: Qt rewrites no focus policy";
            return true;
        }();
        Q_UNUSED(told);
        QCheckBox::focusInEvent(event);
        return;
    }
    QWidget::focusInEvent(event); // QAbstractButton's own would rewrite the group's focus policies
}

bool is_screen_change(const QEvent& event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    if (event.type() == QEvent::DevicePixelRatioChange)
        return true;
#endif
    return event.type() == QEvent::ScreenChangeInternal;
}

} // namespace queltan::qt_workarounds
