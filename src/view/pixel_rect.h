#pragma once

#include <QRect>

#include "view/layout.h"

namespace queltan {

// A design rectangle in twips as the Qt rectangle in pixels.
inline QRect to_qrect(layout::TwipRect twips)
{
    const layout::PixelRect r = layout::pixels(twips);
    return {r.left, r.top, r.width, r.height};
}

} // namespace queltan
