#pragma once

#include <QFont>
#include <QString>

#include <optional>

namespace queltan {

// The fixed-pitch face of the labels, 9 point, regular or bold. Its bold cut serves the arrow buttons
// too: a sans-serif bold of about their designed size, and one font face fewer to load at start-up
// (a few milliseconds).
QFont fixed_font(bool bold);

// The family that should stand in for `font`'s in a label `width` pixels wide: nothing while `font`
// shows every character a label shows in one width; otherwise the first installed family that does,
// in `font`'s size and weight, and fits four characters in `width`, if any. Some set-ups name a
// proportional face as the system's fixed one, and the labels' columns need a real one.
std::optional<QString> fixed_pitch_stand_in(const QFont& font, int width);

} // namespace queltan
