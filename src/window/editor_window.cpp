#include "window/editor_window.h"

#include <QAccessible>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>

#include <array>
#include <cstdlib>
#include <optional>
#include <vector>

#include "window/accessibility.h"
#include "window/font_choice.h"
#include "window/layout.h"
#include "window/window_keys.h"

// The icon is compiled in: read from a file or resource, it would have Qt look through every
// image-format plugin first.
#include "queltan.xpm"

namespace queltan {
namespace {

// The icon's picture. The file has one character a pixel and colours written "#RRGGBB", which this
// reads at a tenth of the cost of Qt's XPM reader, at every start.
QImage icon_image()
{
    char* next = nullptr; // "width height colours 1"
    const auto width = static_cast<int>(std::strtol(queltan_xpm[0], &next, 10));
    const auto height = static_cast<int>(std::strtol(next, &next, 10));
    const auto colours = static_cast<int>(std::strtol(next, &next, 10));
    std::array<QRgb, 256> colour_of{};
    for (int colour = 0; colour < colours; ++colour) {
        const char* line = queltan_xpm[1 + colour]; // "k c #RRGGBB"
        colour_of[static_cast<unsigned char>(line[0])] = 0xFF000000U | std::strtoul(line + 5, nullptr, 16);
    }
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const char* pixels = queltan_xpm[1 + colours + y];
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = colour_of[static_cast<unsigned char>(pixels[x])];
    }
    return image;
}

QString qt_text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// `purpose` is what the button does, for its tooltip and for assistive technology; the captions are
// terse symbols.
template <typename Button>
Button* make_button(QWidget* parent, const char* caption, const char* purpose, const QRect& where,
                    const QFont* font = nullptr)
{
    auto* button = new Button(QString::fromLatin1(caption), parent);
    button->setAccessibleName(QString::fromLatin1(purpose));
    button->setToolTip(QString::fromLatin1(purpose));
    button->setGeometry(where);
    if (font)
        button->setFont(*font);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

EditorWindow::EditorWindow(QWidget* parent) : QWidget(parent)
{
    install_accessibility(*this);
    setObjectName("editor");
    setWindowTitle("QUELTAN");
    setWindowIcon(QIcon(QPixmap::fromImage(icon_image())));
    // A close button and nothing to minimize or maximize; the size is fixed.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(layout::client());
    build_controls();
    connect_events();
}

// The controls call this window's parts as long as they live, so they go first: QWidget would
// delete them after this window's own parts are gone.
EditorWindow::~EditorWindow() { qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly)); }

void EditorWindow::build_controls()
{
    // Created in tab order: the page's boxes by index, then "<", ">", "^", "V", "Save", "Goto". The
    // page comes first, so that the buttons, which lie over its edge, stand above it.
    page_ = new PageView(this, [this](int index) { return box_name(index); });
    const QFont arrows = fixed_font(true);
    cmd_previous_page_ = make_button<PageButton>(this, "<", "Previous page", layout::cmd_previous_page(), &arrows);
    cmd_next_page_ = make_button<PageButton>(this, ">", "Next page", layout::cmd_next_page(), &arrows);
    cmd_up_chars_ = make_button<QPushButton>(this, "^", "Up one byte", layout::cmd_up_chars(), &arrows);
    cmd_down_chars_ = make_button<QPushButton>(this, "V", "Down one byte", layout::cmd_down_chars(), &arrows);
    cmd_save_ = make_button<QPushButton>(this, "Save", "Save result.rom", layout::cmd_save());
    cmd_goto_page_ = make_button<QPushButton>(this, "Goto", "Go to address", layout::cmd_goto_page());
    cmd_previous_page_->setObjectName("cmd_previous_page");
    cmd_next_page_->setObjectName("cmd_next_page");
    cmd_up_chars_->setObjectName("cmd_up_chars");
    cmd_down_chars_->setObjectName("cmd_down_chars");
    cmd_save_->setObjectName("cmd_save");
    cmd_goto_page_->setObjectName("cmd_goto_page");

    QWidget* previous = page_;
    for (QWidget* next : std::initializer_list<QWidget*>{cmd_previous_page_, cmd_next_page_, cmd_up_chars_,
                                                         cmd_down_chars_, cmd_save_, cmd_goto_page_}) {
        setTabOrder(previous, next);
        previous = next;
    }
}

void EditorWindow::connect_events()
{
    // Every change of a box but the page's own (which sends no signal) reaches the image: a click, Space, an
    // accessibility toggle or any other toggle() or setChecked() from outside.
    // Every edit of a box reaches the image: a click, Space, an accessibility toggle, or a change
    // through bits().
    connect(page_, &PageView::toggled, this, [this](int index) {
        editor_.bits_Click(static_cast<std::int16_t>(index));
        // A screen reader says the box's new state; its row's new value, the box's description, is
        // told after that.
        if (QAccessible::isActive()) {
            QMetaObject::invokeMethod(
                page_, [this, index] { tell_text_changed(page_cell(*page_, index), QAccessible::DescriptionChanged); },
                Qt::QueuedConnection);
        }
    });
    const auto save = [this] { editor_.cmd_save_Click(); };
    const auto go_to = [this] { editor_.cmd_goto_page_Click(); };
    const auto up = [this] { editor_.cmd_up_chars_Click(); };
    const auto down = [this] { editor_.cmd_down_chars_Click(); };
    connect(cmd_save_, &QPushButton::clicked, this, save);
    connect(cmd_goto_page_, &QPushButton::clicked, this, go_to);
    connect(cmd_up_chars_, &QPushButton::clicked, this, up);
    connect(cmd_down_chars_, &QPushButton::clicked, this, down);

    Editor& editor = editor_;
    const auto forward = [&editor](void (Editor::*handler)(std::int16_t, std::int16_t, float, float)) {
        return [&editor, handler](int button, int shift, float x, float y) {
            (editor.*handler)(static_cast<std::int16_t>(button), static_cast<std::int16_t>(shift), x, y);
        };
    };
    connect(cmd_next_page_, &PageButton::mouseDown, this, forward(&Editor::cmd_next_page_MouseDown));
    connect(cmd_next_page_, &PageButton::mouseMove, this, forward(&Editor::cmd_next_page_MouseMove));
    connect(cmd_previous_page_, &PageButton::mouseDown, this, forward(&Editor::cmd_previous_page_MouseDown));
    connect(cmd_previous_page_, &PageButton::mouseMove, this, forward(&Editor::cmd_previous_page_MouseMove));
    // Space or an accessibility press on a page button steps as a left press does.
    const auto next_page = [&editor] { editor.cmd_next_page_MouseDown(mouse_button::left, 0, 0, 0); };
    const auto previous_page = [&editor] { editor.cmd_previous_page_MouseDown(mouse_button::left, 0, 0, 0); };
    connect(cmd_next_page_, &PageButton::keyActivated, this, next_page);
    connect(cmd_previous_page_, &PageButton::keyActivated, this, previous_page);

    // Keys for the whole window, so that paging, Save and Goto need no trip to their buttons: each
    // does what its button does, a page key what Space on the page button does.
    add_window_key(*cmd_next_page_, Qt::Key_PageDown, next_page);
    add_window_key(*cmd_previous_page_, Qt::Key_PageUp, previous_page);
    add_window_key(*cmd_down_chars_, Qt::CTRL | Qt::Key_Down, down);
    add_window_key(*cmd_up_chars_, Qt::CTRL | Qt::Key_Up, up);
    add_window_key(*cmd_save_, Qt::CTRL | Qt::Key_S, save);
    add_window_key(*cmd_goto_page_, Qt::CTRL | Qt::Key_G, go_to);
}

void EditorWindow::set_box_checked(int box, bool checked) { page_->set_checked(box, checked); }

bool EditorWindow::is_box_checked(int box) const { return page_->is_checked(box); }

void EditorWindow::set_row_label(int row, std::string_view text) { page_->set_row_text(row, qt_text(text)); }

void EditorWindow::set_address_label(std::string_view text)
{
    if (page_->set_address(qt_text(text)))
        announce_address();
}

QString EditorWindow::box_name(int index) const { return qt_text(editor_.box_name(index)); }

// The address label never has focus, so a screen reader would say nothing after a step: the control
// that has focus tells. A box's name holds its address; any other control says "showing ADDR".
void EditorWindow::announce_address()
{
    QWidget* focused = QApplication::focusWidget();
    // A dialog that has just closed may leave the focus nowhere: this window is active again only
    // once the window manager says so, which can come after the answer is handled. The control that
    // will get the focus back then says the address; set now, it is read out with it.
    if (!focused && focus_returning_)
        focused = focusWidget();
    if (!focused || focused->window() != this)
        return;
    // A control that a dialog gives the focus back to is spoken whole, the new address included,
    // whether it has the focus already (a screen reader asks only after this handler, when the new
    // text is set) or gets it later; telling the change too would say it twice.
    const bool tell = !focus_returning_;
    if (focused == page_) {
        if (tell) {
            // The row's value first: a screen reader that re-reads a renamed box takes its new
            // description as known and would drop a description change that came after.
            QAccessibleInterface* box = page_cell(*page_, page_->focused_box());
            tell_text_changed(box, QAccessible::DescriptionChanged);
            tell_text_changed(box, QAccessible::NameChanged);
        }
        return;
    }
    if (announced_ && announced_ != focused)
        announced_->setAccessibleDescription({});
    announced_ = focused;
    focused->setAccessibleDescription("showing " + page_->address());
    if (tell)
        retell_text_changed(focused, QAccessible::DescriptionChanged); // Qt has told it
}

// The system's fixed font is checked once the window is first shown: start-up reads the font
// configuration meanwhile, and a font's metrics would wait for it.
void EditorWindow::use_fixed_pitch_labels()
{
    const std::optional<QString> family =
        fixed_pitch_stand_in(page_->label_font(PageView::first_row_label), layout::chars(0).width());
    if (!family)
        return;
    page_->set_label_family(*family);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{cmd_previous_page_, cmd_next_page_, cmd_up_chars_, cmd_down_chars_}) {
        QFont font = widget->font();
        font.setFamilies({*family});
        widget->setFont(font);
    }
}

bool EditorWindow::event(QEvent* event)
{
    if (event->type() == QEvent::Polish)
        use_fixed_pitch_labels();
    return QWidget::event(event);
}

void EditorWindow::message_box(std::string_view text, MessageIcon icon, std::string_view title)
{
    QMessageBox box(icon == MessageIcon::stop ? QMessageBox::Critical : QMessageBox::Warning, qt_text(title),
                    qt_text(text), QMessageBox::Ok, this);
    box.exec();
}

bool EditorWindow::question_box(std::string_view text, MessageIcon icon, std::string_view title,
                                std::string_view go_ahead, std::string_view hold_back)
{
    QMessageBox box(icon == MessageIcon::stop ? QMessageBox::Critical : QMessageBox::Warning, qt_text(title),
                    qt_text(text), QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText); // a file name is no markup
    const QPushButton* yes = box.addButton(qt_text(go_ahead), QMessageBox::AcceptRole);
    QPushButton* no = box.addButton(qt_text(hold_back), QMessageBox::RejectRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

std::string EditorWindow::input_box(std::string_view prompt, std::string_view title, std::string_view default_text)
{
    QInputDialog dialog(this);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(qt_text(title));
    dialog.setLabelText(qt_text(prompt));
    dialog.setTextValue(qt_text(default_text));
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Until the handler that asked has finished with the answer.
    focus_returning_ = true;
    QTimer::singleShot(0, this, [this] { focus_returning_ = false; });
    if (!accepted)
        return {};
    return dialog.textValue().toStdString();
}

void EditorWindow::paint_now() { page_->paint_marked_now(); }

void EditorWindow::process_pending_events() { QCoreApplication::processEvents(); }

} // namespace queltan
