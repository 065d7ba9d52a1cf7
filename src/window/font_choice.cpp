#include "window/font_choice.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>

namespace queltan {
namespace {

// The width every character a label shows takes in `font`, or nothing when they differ.
std::optional<qreal> one_advance(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(QLatin1Char('0'));
    for (const QChar c : QStringLiteral("0123456789ABCDEF:iWm.\u00A9\u00C9\u00A6")) {
        if (!qFuzzyCompare(metrics.horizontalAdvance(c), advance))
            return std::nullopt;
    }
    return advance;
}

} // namespace

QFont fixed_font(bool bold)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(9);
    font.setBold(bold);
    return font;
}

std::optional<QString> fixed_pitch_stand_in(const QFont& font, int width)
{
    if (one_advance(font))
        return std::nullopt;
    QFont candidate = font;
    for (const QString& family : QFontDatabase::families(QFontDatabase::Latin)) {
        if (QFontDatabase::isPrivateFamily(family) || !QFontDatabase::isFixedPitch(family))
            continue;
        candidate.setFamilies({family});
        if (const std::optional<qreal> advance = one_advance(candidate); advance && 4 * *advance <= width)
            return family;
    }
    return std::nullopt;
}

} // namespace queltan
