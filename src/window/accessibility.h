#pragma once

namespace queltan {

// Makes the editor's own widgets speak to assistive technology as what they are: each bit box a
// check box named after its byte's address and bit, described by its row's value and labelled by the
// row label; the window a frame. Names are worked out when asked for, so a page step pays nothing
// while no screen reader listens. Call once, before the window is shown.
void install_accessibility();

} // namespace queltan
