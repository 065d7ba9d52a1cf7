#pragma once

// What the window's painting and focus lean on in Qt's styles and widgets, beyond their documented
// interface. Each checks that it applies and says on the logging category "queltan.qt" when it is
// not needed (QT_LOGGING_RULES="queltan.qt.debug=true" shows it).
//
// | workaround | Qt internal relied on | Qt bug, releases | if Qt changes it | test that notices |
// | --- | --- | --- | --- | --- |
// | settled boxes (`SettledCheckBox`, property `_kde_no_animations`) | styles of the KDE family (Breeze, Oxygen,
// Adwaita's Qt port) read this property of a widget they polish, through `QObject::property`, which finds a class's own
// `Q_PROPERTY` as well as a dynamic one, and then leave it unanimated | none in Qt: those styles fade check, hover and
// focus changes over a fifth of a second, and a kept picture would hold the frame it was made at; any release | a style
// that stops reading it animates again: a step's boxes show a half-faded check | window_look_test
// `ShowsChangedChecksSettled`, `IsWhatRealWidgetsShow/Adwaita*` | | focus without the group's rewrite
// (`SettledCheckBox::focusInEvent`) | `QAbstractButton::focusInEvent` takes every other button of the box's
// `QButtonGroup` out of the Tab chain (its private `fixFocusPolicy`) | not a bug: the rewrite serves exclusive groups,
// and the boxes share a non-exclusive group only because it spares `setChecked` a search of all siblings; Qt 5 and 6 |
// a rewrite moved elsewhere would take the boxes out of the Tab chain again | window_test
// `TabRunsFromTheLastBoxThroughTheButtons` | | screen changes (`is_screen_change`) | `QEvent::ScreenChangeInternal`,
// sent to every widget of a window that moves to another screen, the only such event before Qt 6.6 | none: no public
// event tells a widget its screen or pixel ratio changed before Qt 6.6 (`QEvent::DevicePixelRatioChange`) | an event no
// longer sent leaves the pictures of the old screen's pixel ratio in place until the next style, palette or font change
// | bit_box_look_test `LooksAtScale*` (pictures at the screen's ratio) |

#include <QCheckBox>

class QEvent;
class QFocusEvent;

namespace queltan::qt_workarounds {

// A check box that styles of the KDE family show settled at once: its class answers the property
// they read, so no box pays for a property of its own. Taking focus leaves the other boxes of its
// button group in the Tab chain.
class SettledCheckBox : public QCheckBox {
    Q_OBJECT
    Q_PROPERTY(bool _kde_no_animations READ no_animations CONSTANT)
public:
    using QCheckBox::QCheckBox;

    static bool no_animations() { return true; }

protected:
    void focusInEvent(QFocusEvent* event) override;
};

// Whether `event` tells a widget that its window moved to another screen (pixel ratio, fonts).
bool is_screen_change(const QEvent& event);

} // namespace queltan::qt_workarounds
