#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <QAbstractAnimation>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

#include "temp_dir.h"
#include "window/editor_window.h"

// Failures show text as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace queltan::testing {

// What a modal dialog showed when it came up.
struct SeenDialog {
    QString title;
    QString text;  // a message box's text, or an input dialog's prompt
    QString value; // an input dialog's default answer
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Answers modal dialogs as a user would, one queued answer per dialog, in the order they open. A short
// polling timer notices each dialog once its own event loop runs. A dialog with no answer queued fails
// the test with its title and text and is closed, so the test ends instead of waiting for a user; so
// does one that its answer leaves open (an assertion that failed inside the answer, for instance).
class DialogDriver {
public:
    using Answer = std::function<void(QWidget*)>;

    DialogDriver()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    void then(Answer answer) { answers_.push_back(std::move(answer)); }

    // Clicks a message box's OK button.
    static void press_ok(QWidget* dialog)
    {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    }
    // Replaces an input dialog's text by typing, then presses Return.
    static Answer type(const QString& text)
    {
        return [text](QWidget* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, text);
            QTest::keyClick(edit, Qt::Key_Return);
        };
    }
    static void cancel(QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }
    // Clicks the button of a message box that reads `text`.
    static Answer press(const QString& text)
    {
        return [text](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_NE(box, nullptr);
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == text)
                    return QTest::mouseClick(button, Qt::LeftButton);
            }
            FAIL() << "no button " << text.toStdString();
        };
    }

    std::vector<SeenDialog> seen;

private:
    void poll()
    {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || dialog == handled_)
            return;
        handled_ = dialog;
        SeenDialog shown{dialog->windowTitle(), {}, {}, QMessageBox::NoIcon};
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            shown.text = box->text();
            shown.icon = box->icon();
        } else if (auto* input = qobject_cast<QInputDialog*>(dialog)) {
            shown.text = input->labelText();
            shown.value = input->textValue();
        }
        seen.push_back(shown);
        if (answers_.empty()) {
            ADD_FAILURE() << "unexpected dialog \"" << shown.title.toStdString() << "\": " << shown.text.toStdString();
            close(dialog);
            return;
        }
        Answer answer = std::move(answers_.front());
        answers_.pop_front();
        const QPointer<QWidget> answered = dialog;
        answer(dialog);
        // An answer closes its dialog. One that failed part way, or forgot to, would leave the test
        // waiting on the dialog for ever: the test fails now and the dialog is closed.
        if (answered && answered->isVisible()) {
            ADD_FAILURE() << "dialog \"" << shown.title.toStdString() << "\" still open after its answer";
            close(answered);
        }
    }
    static void close(QWidget* dialog)
    {
        if (auto* modal = qobject_cast<QDialog*>(dialog))
            modal->reject();
        else
            dialog->close();
    }

    QTimer timer_;
    QPointer<QWidget> handled_;
    std::deque<Answer> answers_;
};

// Whether a style is animating a control of any window. Styles keep their animations under objects
// of their own (Adwaita) or as children of the control (Qt's own styles).
inline bool styles_animating()
{
    const auto running = [](const QObject* owner, Qt::FindChildOptions where) {
        const auto animations = owner->findChildren<QAbstractAnimation*>(where);
        return std::any_of(animations.begin(), animations.end(),
                           [](const QAbstractAnimation* a) { return a->state() == QAbstractAnimation::Running; });
    };
    QSet<const QStyle*> styles{QApplication::style()};
    for (const QWidget* widget : QApplication::allWidgets()) {
        if (running(widget, Qt::FindDirectChildrenOnly))
            return true;
        styles << widget->style();
    }
    return std::any_of(styles.begin(), styles.end(),
                       [&](const QStyle* style) { return running(style, Qt::FindChildrenRecursively); });
}

// Lets the styles' animations run to their end and the controls paint their last frame, so that what
// is compared is a settled look, however fast the machine. False when one still runs after five
// seconds: a deadline against a hang, not a speed limit.
[[nodiscard]] inline bool animations_ended()
{
    const bool ended = QTest::qWaitFor([] { return !styles_animating(); }, 5000);
    QCoreApplication::processEvents(); // the last frame's paint
    return ended;
}

// The real window, counting the row relabels the editor asks of it (bits_Click makes exactly one),
// and how deep its handling of pending events ever nested.
class CountingWindow : public EditorWindow {
public:
    void set_row_label(int row, std::string_view text) override
    {
        ++relabels[row];
        EditorWindow::set_row_label(row, text);
    }
    void process_pending_events() override
    {
        deepest_event_handling = std::max(deepest_event_handling, ++event_handling_);
        EditorWindow::process_pending_events();
        --event_handling_;
    }
    std::array<int, page_rows> relabels{};
    int deepest_event_handling = 0;

private:
    int event_handling_ = 0;
};

// A real editor window, started on a given result.rom in a directory of its own and shown offscreen.
class GuiTest : public InTempDir {
protected:
    void start(const std::vector<unsigned char>& file)
    {
        write_file(rom_file_name, file);
        window = std::make_unique<CountingWindow>();
        ASSERT_TRUE(window->load());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        window.reset();
        InTempDir::TearDown();
    }

    EditorState& state() { return window->editor().state; }

    // Where box `box` shows its indicator, in the page's coordinates: where a user clicks it.
    static QPoint indicator_of(const BitCell& box)
    {
        QStyleOptionButton option;
        option.initFrom(box.page());
        option.rect = QRect(QPoint(0, 0), box.size());
        const QRect indicator = box.page()->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box.page());
        return PageView::cell_rect(box.index()).topLeft() + indicator.center();
    }
    // Clicks a box where its indicator is drawn, as a user would.
    static void click_box(const BitCell& box) { QTest::mouseClick(box.page(), Qt::LeftButton, {}, indicator_of(box)); }
    // Presses `key` on box `box`, which has the focus first.
    static void key_on_box(const BitCell& box, Qt::Key key)
    {
        box.setFocus();
        QTest::keyClick(box.page(), key);
    }

    std::unique_ptr<CountingWindow> window;
    DialogDriver dialogs;
};

} // namespace queltan::testing
