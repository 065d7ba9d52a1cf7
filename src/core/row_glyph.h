#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace queltan {

// The character a row label shows beside a byte, in UTF-8; empty for codes without one.
std::string_view row_glyph(std::uint8_t code);

// A row label: the byte as two hex digits, a colon and its glyph, e.g. "41:A" or "0A:".
std::string row_label(std::uint8_t byte);

} // namespace queltan
