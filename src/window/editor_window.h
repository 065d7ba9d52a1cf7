#pragma once

#include <array>

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "core/editor.h"
#include "core/window_port.h"
#include "window/page_button.h"
#include "window/page_view.h"

namespace queltan {

// The program's only window. It owns the editor, builds the controls where the design puts them,
// forwards their events to the editor's handlers and carries out what the editor asks of a window.
class EditorWindow : public QWidget, public WindowPort {
    Q_OBJECT
public:
    explicit EditorWindow(QWidget* parent = nullptr);
    ~EditorWindow() override;

    // Runs the editor's start-up. False when result.rom could not be loaded (the user has been told).
    bool load() { return editor_.Form_Load(); }

    Editor& editor() { return editor_; }

    // What assistive technology calls box `index`, e.g. "8020 bit 7".
    QString box_name(int index) const;

    // The controls, by their design names, for tests and tools: box `index`, row label `row` and the
    // address label are parts of the page, read and changed through it.
    BitCell bits(int index) const { return {*page_, index}; }
    LabelCell chars(int row) const { return {*page_, PageView::first_row_label + row}; }
    LabelCell lbl_addr() const { return {*page_, PageView::address_label}; }
    PageView* page() const { return page_; }
    QPushButton* cmd_goto_page() const { return cmd_goto_page_; }
    QPushButton* cmd_save() const { return cmd_save_; }
    QPushButton* cmd_up_chars() const { return cmd_up_chars_; }
    QPushButton* cmd_down_chars() const { return cmd_down_chars_; }
    PageButton* cmd_previous_page() const { return cmd_previous_page_; }
    PageButton* cmd_next_page() const { return cmd_next_page_; }

    // WindowPort
    void set_box_checked(int box, bool checked) override;
    bool is_box_checked(int box) const override;
    void set_row_label(int row, std::string_view text) override;
    void set_address_label(std::string_view text) override;
    void message_box(std::string_view text, MessageIcon icon, std::string_view title) override;
    std::string input_box(std::string_view prompt, std::string_view title, std::string_view default_text) override;
    bool question_box(std::string_view text, MessageIcon icon, std::string_view title, std::string_view go_ahead,
                      std::string_view hold_back) override;
    void paint_now() override;
    void process_pending_events() override;

protected:
    bool event(QEvent* event) override;

private:
    void build_controls();
    void use_fixed_pitch_labels();
    void connect_events();
    void announce_address();

    Editor editor_{*this};
    PageView* page_ = nullptr;
    QPushButton* cmd_goto_page_ = nullptr;
    QPushButton* cmd_save_ = nullptr;
    QPushButton* cmd_up_chars_ = nullptr;
    QPushButton* cmd_down_chars_ = nullptr;
    PageButton* cmd_previous_page_ = nullptr;
    PageButton* cmd_next_page_ = nullptr;
    QPointer<QWidget> announced_;  // the control that says which address is shown
    bool focus_returning_ = false; // a dialog has just closed: the focus is back or on its way
};

} // namespace queltan
