#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace queltan {

inline constexpr std::size_t byte_digits = 2;    // a byte in hex, as a row label shows it
inline constexpr std::size_t address_digits = 4; // an address in hex, as shown and as Goto takes it

// Upper-case hex, padded with "0" on the left to `width` digits; only the last `width` digits are
// kept, as a fixed-width field shows them.
std::string hex_text(std::uint32_t value, std::size_t width);

// An address as the window shows it, e.g. "8020".
inline std::string address_text(std::int32_t address)
{
    return hex_text(static_cast<std::uint32_t>(address), address_digits);
}

// In UTF-8 every byte but a continuation byte starts a character.
constexpr bool is_utf8_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Characters (code points) in UTF-8 text, not bytes.
std::size_t utf8_length(std::string_view text);

} // namespace queltan
