#pragma once

#include <QAccessible>

class QObject;
class QWidget;

namespace queltan {

// Makes the editor's own widgets speak to assistive technology as what they are: each bit box a
// check box named after its byte's address and bit, described by its row's value and labelled by the
// row label; `window`, which holds the boxes, a frame that lists its own controls before the grid;
// the Goto dialog's field a text field whose line a screen reader reads whole; a message box an alert
// whose message is its description. Names are worked out when asked for, so a page step pays nothing
// while no screen reader listens. Call first thing in the window's constructor.
void install_accessibility(QWidget& window);

// Tells a listening screen reader that the accessible name or description of `object` changed (`kind`
// is QAccessible::NameChanged or QAccessible::DescriptionChanged), for a text worked out when asked,
// of which Qt knows nothing: once, with the new text as the change's content (Qt before 6.8 sends it
// without, see qt_workarounds/). Does nothing while no assistive technology is active.
void tell_text_changed(QObject* object, QAccessible::Event kind);

// The same for a change Qt has told already (setAccessibleName or setAccessibleDescription): sent
// again, with its text, only where Qt's own change goes unheard.
void retell_text_changed(QObject* object, QAccessible::Event kind);

// Holds back what assistive technology is told of the changes of boxes without focus and of the
// labels' texts until the page has stayed still for a moment. A page step changes up to 256 boxes and
// 33 labels; a screen reader takes each change it is told of in turn, a few milliseconds apiece, and
// heard the step's announcement, told last, only after all of them. Told later, the changes still
// bring its picture of the page up to date, and a quick run of steps tells each object once. Call on
// each step; does nothing while no assistive technology is active.
void hold_grid_changes();

} // namespace queltan
