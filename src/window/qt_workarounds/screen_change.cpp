#include "window/qt_workarounds/qt_workarounds.h"

#include <QEvent>
#include <QtGlobal>

namespace queltan::qt_workarounds {

bool is_screen_change(const QEvent& event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    if (event.type() == QEvent::DevicePixelRatioChange)
        return true;
#endif
    return event.type() == QEvent::ScreenChangeInternal;
}

} // namespace queltan::qt_workarounds
