#pragma once

#include <cstdint>
#include <string_view>

namespace queltan {

// The character a row label shows beside a byte, in UTF-8; empty for codes without one.
std::string_view row_glyph(std::uint8_t code);

} // namespace queltan
