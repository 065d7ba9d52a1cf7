#pragma once

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/editor_state.h"
#include "core/window_port.h"

namespace queltan::testing {

// A window in memory: records what the editor shows and answers its dialogs from a queue.
class FakeWindow : public WindowPort {
public:
    struct Message {
        std::string text;
        MessageIcon icon;
        std::string title;
    };
    struct Prompt {
        std::string prompt, title, default_text;
    };
    struct Question {
        std::string text;
        MessageIcon icon;
        std::string title, go_ahead, hold_back;
    };

    FakeWindow() { boxes.fill(true); } // the boxes start checked, as a freshly built window has them

    void set_box_checked(int box, bool checked) override
    {
        const bool changed = boxes.at(box) != checked;
        boxes.at(box) = checked;
        if (changed && on_box_changed) // some toolkits report their own changes as clicks
            on_box_changed(box);
    }
    bool is_box_checked(int box) const override { return boxes.at(box); }
    void set_row_label(int row, std::string_view text) override { row_labels.at(row) = text; }
    void set_address_label(std::string_view text) override
    {
        address_label = text;
        ++address_redraws;
        if (on_page_drawn)
            on_page_drawn();
    }
    void message_box(std::string_view text, MessageIcon icon, std::string_view title) override
    {
        messages.push_back({std::string(text), icon, std::string(title)});
    }
    std::string input_box(std::string_view prompt, std::string_view title, std::string_view default_text) override
    {
        prompts.push_back({std::string(prompt), std::string(title), std::string(default_text)});
        if (answers.empty())
            return {}; // cancelled
        std::string answer = answers.front();
        answers.pop_front();
        return answer;
    }
    bool question_box(std::string_view text, MessageIcon icon, std::string_view title, std::string_view go_ahead,
                      std::string_view hold_back) override
    {
        questions.push_back(
            {std::string(text), icon, std::string(title), std::string(go_ahead), std::string(hold_back)});
        if (on_question)
            on_question(); // while the question is open
        if (question_answers.empty())
            return false; // the default answer, as Return gives it
        const bool answer = question_answers.front();
        question_answers.pop_front();
        return answer;
    }
    void paint_now() override { ++paints; }
    void process_pending_events() override
    {
        ++event_pumps;
        if (on_process_events)
            on_process_events();
    }

    // The byte row `row` shows, read from its boxes as designed: the leftmost is the most significant bit.
    int row_value(int row) const
    {
        int byte = 0;
        for (int column = 0; column < row_bits; ++column)
            byte = byte * 2 + (boxes.at(row * row_bits + column) ? 1 : 0);
        return byte;
    }

    std::array<bool, box_count> boxes{};
    std::array<std::string, page_rows> row_labels;
    std::string address_label;
    int address_redraws = 0;
    int paints = 0;
    int event_pumps = 0;
    std::vector<Message> messages;
    std::vector<Prompt> prompts;
    std::deque<std::string> answers;
    std::vector<Question> questions;
    std::deque<bool> question_answers; // true: the first answer ("Save")
    std::function<void()> on_question;
    std::function<void(int)> on_box_changed;
    std::function<void()> on_process_events;
    std::function<void()> on_page_drawn; // the address label is the last thing a page draws
};

} // namespace queltan::testing
