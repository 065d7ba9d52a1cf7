#include "core/text.h"

namespace queltan {

std::string hex_text(std::uint32_t value, std::size_t width)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text(width, '0');
    for (auto it = text.rbegin(); it != text.rend() && value != 0; ++it, value >>= 4)
        *it = digits[value & 0xF];
    return text;
}

std::size_t utf8_length(std::string_view text)
{
    std::size_t count = 0;
    for (unsigned char byte : text)
        if (!is_utf8_continuation(byte))
            ++count;
    return count;
}

} // namespace queltan
