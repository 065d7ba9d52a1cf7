#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QtMath>

#include "gui_fixture.h"
#include "image_diff.h"

namespace queltan::testing {
namespace {

// What reached the screen in the box's area against what the window draws there now.
int screen_lag(EditorWindow& window, int index)
{
    const QRect area = window.bits(index).geometry();
    const QImage drawn = window.grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage on_screen = window.screen()
                                 ->grabWindow(window.winId(), area.x(), area.y(), area.width(), area.height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
    return compare_images(drawn, on_screen).largest;
}

// A picture less its last column and row of pixels where other controls lie over it.
QImage uncovered(const QPixmap& picture, bool last_column, bool last_row)
{
    const int covered = qCeil(picture.devicePixelRatio()); // one logical pixel, in device pixels
    const QImage image = picture.toImage();
    return image.copy(0, 0, image.width() - (last_column ? covered : 0), image.height() - (last_row ? covered : 0))
        .convertToFormat(QImage::Format_RGB32);
}

struct BoxState {
    const char* name;
    bool checked;
    bool focused;
};

// By name: GoogleTest would otherwise print the struct's bytes, padding and all.
void PrintTo(const BoxState& state, std::ostream* out) { *out << state.name; }

class BitBoxLook : public GuiTest, public ::testing::WithParamInterface<BoxState> {
protected:
    // A box but its last row and column of pixels, which the next boxes cover, as designed.
    static QImage inside(const QPixmap& picture) { return uncovered(picture, true, true); }

    QImage editor_box(int index, const BoxState& state)
    {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        const BitCell box = window->bits(index);
        box.setChecked(state.checked);
        // Focus arrives by the keyboard, as then the style shows it.
        if (!state.focused)
            window->cmd_up_chars()->setFocus();
        else if (index == 0)
            window->cmd_goto_page()->setFocus();
        else
            window->bits(index - 1).setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCoreApplication::processEvents();
        EXPECT_EQ(box.hasFocus(), state.focused);
        // What reached the screen is what the window draws now: changes of look repaint the box.
        EXPECT_EQ(screen_lag(*window, index), 0) << state.name;
        return inside(window->grab(box.geometry()));
    }

    // The same state on a plain check box that the style paints itself.
    static QImage style_box(const QSize& size, const BoxState& state)
    {
        QWidget reference;
        reference.setFixedSize(60, 30);
        QCheckBox box(&reference);
        QCheckBox other(&reference);
        box.setGeometry(QRect(QPoint(0, 0), size));
        other.setGeometry(30, 0, size.width(), size.height());
        reference.show();
        reference.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&reference));
        box.setChecked(state.checked);
        (state.focused ? other : box).setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return inside(reference.grab(box.geometry()));
    }
};

// Box 9 has boxes all round; box 0 is laid a pixel over the row label on its left and the address
// label above it, and must be drawn above them, whole.
TEST_P(BitBoxLook, MatchesTheStylesOwnCheckBox)
{
    start(std::vector<unsigned char>(rom_size, 0));
    const BoxState& state = GetParam();
    for (int index : {9, 0}) {
        const QImage painted = editor_box(index, state);
        const QImage reference = style_box(window->bits(index).size(), state);
        EXPECT_LE(compare_images(painted, reference).largest, 2) << state.name << " box " << index;
    }
}

// The window paints its labels itself; they look as plain opaque labels do.
TEST_F(GuiTest, LabelsLookAsPlainLabels)
{
    start({0x41, 0x26});
    for (const LabelCell& label : {window->chars(0), window->chars(1), window->chars(16), window->lbl_addr()}) {
        QWidget reference;
        reference.setFixedSize(label.size());
        QLabel plain(label.text(), &reference);
        plain.setGeometry(QRect(QPoint(0, 0), label.size()));
        plain.setFont(label.font());
        plain.setAlignment(label.alignment());
        plain.setAutoFillBackground(true);
        reference.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&reference));
        // Boxes lie over the right column of the left row labels and the bottom row of the address;
        // each row label's bottom row lies under the next one's top, as with any stacked widgets.
        const bool left = label.x() < window->bits(0).x();
        const QImage painted = uncovered(window->grab(label.geometry()), left, true);
        const QImage expected = uncovered(reference.grab(), left, true);
        EXPECT_LE(compare_images(painted, expected).largest, 2) << label.objectName().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(States, BitBoxLook,
                         ::testing::Values(BoxState{"Cleared", false, false}, BoxState{"Checked", true, false},
                                           BoxState{"FocusedCleared", false, true},
                                           BoxState{"FocusedChecked", true, true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(GuiTest, TheStatesThatMatterLookDifferent)
{
    // Guards the comparison above: were focus or the check mark not drawn, it would prove nothing.
    QWidget reference;
    reference.setFixedSize(60, 30);
    QCheckBox box(&reference), other(&reference);
    box.setGeometry(0, 0, 17, 17);
    other.setGeometry(30, 0, 17, 17);
    reference.show();
    reference.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&reference));
    box.setFocus();
    QTest::keyClick(&box, Qt::Key_Tab); // to the other box
    const QImage cleared = reference.grab(box.geometry()).toImage();
    box.setChecked(true);
    const QImage checked = reference.grab(box.geometry()).toImage();
    QTest::keyClick(&other, Qt::Key_Tab);
    ASSERT_TRUE(box.hasFocus());
    const QImage focused = reference.grab(box.geometry()).toImage();
    EXPECT_GT(compare_images(cleared, checked).largest, 50);
    EXPECT_GT(compare_images(checked, focused).largest, 20);
}

// Fills a check box's area red in an active window and blue in an inactive one: a look that changes
// with activation even where the palette does not.
class ActivationStyle : public QProxyStyle {
    Q_OBJECT
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element == CE_CheckBox)
            painter->fillRect(option->rect, option->state & State_Active ? Qt::red : Qt::blue);
        else
            QProxyStyle::drawControl(element, option, painter, widget);
    }
};

TEST_F(GuiTest, ActivationChangesReachTheScreen)
{
    start(std::vector<unsigned char>(rom_size, 0));
    auto* style = new ActivationStyle;
    style->setParent(window.get()); // outlives the page, which the window made first
    window->page()->setStyle(style);
    // Active and inactive alike, so only the boxes' own repaint can show the change.
    QPalette palette = window->palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role)
        palette.setBrush(QPalette::Inactive, QPalette::ColorRole(role),
                         palette.brush(QPalette::Active, QPalette::ColorRole(role)));
    window->setPalette(palette);
    ASSERT_TRUE(window->palette().isEqual(QPalette::Active, QPalette::Inactive));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const QImage active = window->grab(window->bits(40).geometry()).toImage();

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QCoreApplication::processEvents();
    ASSERT_NE(window->grab(window->bits(40).geometry()).toImage(), active); // the style did draw the change
    EXPECT_EQ(screen_lag(*window, 40), 0);
}

TEST_F(GuiTest, HidingAndShowingThePageReachTheScreen)
{
    start(std::vector<unsigned char>(rom_size, 0xFF));
    window->page()->hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(screen_lag(*window, 40), 0) << "hidden";
    window->page()->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(screen_lag(*window, 40), 0) << "shown again";
}

} // namespace
} // namespace queltan::testing

#include "bit_box_look_test.moc"
