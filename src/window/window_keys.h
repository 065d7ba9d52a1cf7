#pragma once

#include <functional>

#include <QKeySequence>

class QAbstractButton;

namespace queltan {

// Gives `button` a key of the whole window: while the button's window is active (no dialog open),
// `key` runs `action` at once, wherever the focus is, and leaves the focus there. A held key runs
// it again on every repeat the window system sends. The key is the button's shortcut, which is what
// assistive technology reads as its key binding, and the button's tooltip names it.
//
// Qt's own handling of a button's shortcut would take the focus on a clash and click the button
// only after showing it pressed for a while, dropping the repeats that come meanwhile.
void add_window_key(QAbstractButton& button, const QKeySequence& key, std::function<void()> action);

} // namespace queltan
