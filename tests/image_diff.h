#pragma once

#include <algorithm>
#include <cstdlib>

#include <QImage>
#include <QPoint>

namespace queltan::testing {

// Where two images differ most: the largest difference of any colour channel, and the pixel where it
// is first found. Images of different sizes differ by the most there is.
struct ImageDifference {
    int largest = 0;
    QPoint at;
};

inline ImageDifference compare_images(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return {255, {}};
    ImageDifference found;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            if (d > found.largest)
                found = {d, QPoint(x, y)};
        }
    return found;
}

} // namespace queltan::testing
