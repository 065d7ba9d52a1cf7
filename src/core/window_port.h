#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace queltan {

enum class MessageIcon { exclamation, stop };

// How a window reports mouse buttons to the handlers: one bit a button, added up for the buttons held
// during a move.
namespace mouse_button {
inline constexpr std::int16_t left = 1;
inline constexpr std::int16_t right = 2;
inline constexpr std::int16_t middle = 4;
} // namespace mouse_button

// All the editor's logic ever asks of its window. Text is UTF-8. The Qt window implements it;
// tests use a fake.
class WindowPort {
public:
    virtual ~WindowPort() = default;

    // The grid: box k (0..255) is row k / 8, column k % 8; row labels 0..31; the address label.
    virtual void set_box_checked(int box, bool checked) = 0;
    virtual bool is_box_checked(int box) const = 0; // true only for the plain checked state
    virtual void set_row_label(int row, std::string_view text) = 0;
    virtual void set_address_label(std::string_view text) = 0;

    // Modal dialogs. input_box returns the typed text, or an empty text when cancelled.
    virtual void message_box(std::string_view text, MessageIcon icon, std::string_view title) = 0;
    virtual std::string input_box(std::string_view prompt, std::string_view title, std::string_view default_text) = 0;
    // A question with two answers, shown as plain text. The second answer, the one that changes
    // nothing, is the default and the Escape answer. True when the user chose the first.
    virtual bool question_box(std::string_view text, MessageIcon icon, std::string_view title,
                              std::string_view go_ahead, std::string_view hold_back) = 0;

    // Paints what changed, now, without waiting for the event loop.
    virtual void paint_now() = 0;
    // Lets the window system handle its pending events (input and painting) before returning.
    virtual void process_pending_events() = 0;
};

} // namespace queltan
