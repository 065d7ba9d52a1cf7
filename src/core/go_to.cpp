#include "core/go_to.h"

#include <algorithm>
#include <cstdint>

#include "core/text.h"

namespace queltan {

void GoTo::cmd_goto_page_Click()
{
    // The default is the start of the image, not the page on screen.
    const std::string default_answer = address_text(state_.base_addr);
    const std::string answer =
        window_.input_box("Type addr value (in HEX format) to go to", "Goto Addr", default_answer);

    if (utf8_length(answer) != address_digits) { // cancelling gives an empty answer and lands here too
        window_.message_box("Wrong HEX value", MessageIcon::stop, "Error");
        return;
    }
    parse_addr(answer);
    state_.view_offset = std::clamp(state_.view_offset, 0, max_view_offset);
    page_.refresh_page();
}

void GoTo::parse_addr(std::string_view text)
{
    static constexpr std::string_view digits = "123456789abcdef"; // position + 1 is the value; "0" is 0 anyway
    std::int32_t value = 0;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size() && characters < address_digits; ++characters) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::int32_t digit = 0;
        if (lead < 0x80) {
            const char lower =
                (lead >= 'A' && lead <= 'Z') ? static_cast<char>(lead - 'A' + 'a') : static_cast<char>(lead);
            const auto at = digits.find(lower);
            digit = at == std::string_view::npos ? 0 : static_cast<std::int32_t>(at) + 1;
        }
        // Step over the whole character; a non-ASCII one is never a hex digit.
        do
            ++i;
        while (i < text.size() && is_utf8_continuation(static_cast<unsigned char>(text[i])));
        value = value * 16 + digit;
    }
    state_.view_offset = value - state_.base_addr;
}

} // namespace queltan
