#include "core/row_glyph.h"

#include "core/text.h"

namespace queltan {

std::string_view row_glyph(std::uint8_t code)
{
    // The program's character table is ASCII from 32 to 126 but for these few codes.
    switch (code) {
    case 29: return "\u00A9"; // ©
    case 30: return "t";      // 30 and 31 together spell "tm"
    case 31: return "m";
    case 38: return "\u00C9";  // É where ASCII has "&"
    case 124: return "\u00A6"; // ¦, broken bar
    default: break;
    }
    static constexpr std::string_view printable =
        " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
    if (code < 32 || code > 126)
        return {};
    return printable.substr(code - 32u, 1);
}

std::string row_label(std::uint8_t byte)
{
    std::string label = hex_text(byte, byte_digits);
    label += ':';
    label += row_glyph(byte);
    return label;
}

} // namespace queltan
