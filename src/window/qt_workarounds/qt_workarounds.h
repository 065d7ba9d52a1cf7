#pragma once

// What the window does only because of how Qt behaves: each workaround, the Qt internal it leans on
// and the Qt releases it is for. Each checks that it applies (the Qt version, or the fault itself)
// and says on the logging category "queltan.qt" when it falls back or is not needed
// (QT_LOGGING_RULES="queltan.qt.debug=true" shows all of it).
//
// clang-format off
// | workaround | Qt internal relied on | Qt bug, releases | if Qt changes it | test that notices |
// | --- | --- | --- | --- | --- |
// | AT-SPI re-send (`send_text_change`, and `send_text_dropped`: the same change without its text, which has no Qt API) | the bridge's private D-Bus connection named "a11y"; its object paths `/org/a11y/atspi/accessible/<id>` with `QAccessible::uniqueId` as id, a page cell's as a widget's | the bridge sends a name or description change with a reference to the object where the new text belongs, and screen readers drop it unspoken: Qt before 6.8 (seen in 6.4.2; 6.8.2 sends the text); sent only while the bus's registry lists a listener for such changes, as the bridge does for its own | no connection of that name: Qt's own event is sent instead (logged); other paths: the re-sent change names no object a screen reader knows, and the text goes unheard on Qt < 6.8 | accessibility_event_tests `TextChanges*` (`TextChangesNobodyListensForAreNotSent` too); screen_reader_test (row's value after a step; flat review after a step, for the change without text) |
// | line edit's text runs (`line_edit_interface`) | Qt's own line edit interface answers `attributes()` with an empty run at each character | the line is spoken one character short ("800" for "8000"); checked on the first field, not by version | a fixed Qt is detected and its own interface kept (logged) | accessibility_test `GotoFieldIsOneTextRun*`; screen_reader_test (Goto field) |
// | animation property (`PageView`'s `_kde_no_animations`, the page's own, so outside this folder) | styles of the KDE family (Adwaita's Qt port among them) honour the widget property `_kde_no_animations`, read through `QObject::property`, which finds a class's own `Q_PROPERTY` too | those styles animate a change of check, hover or focus over a fifth of a second; any release | a kept picture holds a frame from the middle of a change | window_look_test `ShowsChangedChecksSettled` |
// | screen change (`is_screen_change`) | `QEvent::ScreenChangeInternal`, Qt's own event for a window moved to another screen | no public event tells a widget its screen, and so its scale, changed before Qt 6.6, whose `QEvent::DevicePixelRatioChange` is heard too; Qt 6 | the page keeps pictures made for the other screen's scale until it paints at the new one | none yet |
// clang-format on
//
// The strings "a11y" and "/org/a11y/atspi/accessible" occur in this folder only.

#include <QAccessible>
#include <QLoggingCategory>

class QEvent;
class QLineEdit;
class QObject;

namespace queltan::qt_workarounds {

Q_DECLARE_LOGGING_CATEGORY(qt_log)

// Tells a listening screen reader that the accessible name or description of `accessible` changed (`kind`
// is QAccessible::NameChanged or QAccessible::DescriptionChanged), with the new text as the change's
// content, over the bridge's own connection: for a Qt whose bridge drops the text (see
// bridge_drops_text_changes). False when it could not (no bridge connection, or the send failed,
// which is logged): Qt's own event is all there is then.
bool send_text_change(QAccessibleInterface* accessible, QAccessible::Event kind);

// The same change without its text: a client drops the text it keeps of `accessible` (the AT-SPI
// library keeps names and descriptions it has read, and replaces them only with a change's text) and
// asks again when it needs it; a screen reader says nothing of it. False as send_text_change.
bool send_text_dropped(QAccessibleInterface* accessible, QAccessible::Event kind);

// The name Qt's bridge gives its connection to the accessibility bus.
QString bridge_connection_name();

// Whether this Qt's bridge sends name and description changes without their text.
bool bridge_drops_text_changes();

// A line edit's interface whose whole text is one attribute run, where Qt's own says each character is
// an empty run of its own; nullptr where Qt's own is right.
QAccessibleInterface* line_edit_interface(QLineEdit* field);

// Whether `event` tells a widget that its window moved to another screen (pixel ratio, fonts).
bool is_screen_change(const QEvent& event);

} // namespace queltan::qt_workarounds
