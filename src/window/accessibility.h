#pragma once

#include <QAccessible>

class QObject;
class QWidget;

namespace queltan {

class PageView;

// Makes the editor's own widgets speak to assistive technology as what they are: the page a
// grouping of 256 check boxes, each named after its byte's address and bit, described by its row's
// value and labelled by the row label, then the 32 row labels and the address label, none of them a
// widget of its own; `window` a frame that lists its own controls before the page; the Goto dialog's
// field a text field whose line a screen reader reads whole; a message box an alert whose message is
// its description. Names are worked out when asked for, so a page step pays nothing while no screen
// reader listens. Call first thing in the window's constructor.
void install_accessibility(QWidget& window);

// The accessible interface of cell `cell` of `page` (PageView's numbering: boxes, row labels, address).
QAccessibleInterface* page_cell(PageView& page, int cell);

// Tells a listening screen reader that the accessible name or description of `accessible` (or of
// `object`'s interface) changed (`kind` is QAccessible::NameChanged or QAccessible::DescriptionChanged),
// for a text worked out when asked, of which Qt knows nothing: once, with the new text as the
// change's content (Qt before 6.8 sends it without, see qt_workarounds/). Does nothing while no
// assistive technology is active.
void tell_text_changed(QAccessibleInterface* accessible, QAccessible::Event kind);
void tell_text_changed(QObject* object, QAccessible::Event kind);

// The same for a change Qt has told already (setAccessibleName or setAccessibleDescription): sent
// again, with its text, only where Qt's own change goes unheard.
void retell_text_changed(QObject* object, QAccessible::Event kind);

// Has a client that keeps what it read of cell `cell` (a name, or a box's description) drop it, now
// that it changed: the AT-SPI library keeps such texts until a change replaces them. Nothing while
// no assistive technology is active.
void tell_text_dropped(PageView& page, int cell, QAccessible::Event kind);

// What the page tells of box `box`: its check changed; its description, name and check may have
// changed since it was last told (before it gets the focus); it has the focus. Nothing while no
// assistive technology is active.
void tell_checked(PageView& page, int box);
void tell_box_changed(PageView& page, int box);
void tell_box_focus(PageView& page, int box);

} // namespace queltan
