#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace queltan {

// Upper-case hex, padded with "0" on the left to `width` digits; only the last `width` digits are
// kept, as a fixed-width field shows them.
std::string hex_text(std::uint32_t value, std::size_t width);

// Characters (code points) in UTF-8 text, not bytes.
std::size_t utf8_length(std::string_view text);

} // namespace queltan
