#pragma once

// What the page's painting leans on in Qt beyond its documented interface (see the table in
// qt_workarounds.h).

class QEvent;

namespace queltan::qt_workarounds {

// Whether `event` tells a widget that its window moved to another screen (pixel ratio, fonts).
bool is_screen_change(const QEvent& event);

} // namespace queltan::qt_workarounds
