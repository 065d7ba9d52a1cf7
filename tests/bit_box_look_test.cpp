#include <QCheckBox>
#include <QScreen>

#include "gui_fixture.h"

namespace queltan::testing {
namespace {

// The largest difference of any colour channel between two images of the same size.
int largest_difference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

struct BoxState {
    const char* name;
    bool checked;
    bool focused;
};

class BitBoxLook : public GuiTest, public ::testing::WithParamInterface<BoxState> {
protected:
    // The inside of a box: its last row and column are covered by the next boxes, as designed.
    static QImage inside(const QPixmap& picture) { return picture.toImage().copy(0, 0, 16, 16).convertToFormat(QImage::Format_RGB32); }

    QImage editor_box(int index, const BoxState& state)
    {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QCheckBox* box = window->bits(index);
        box->setChecked(state.checked);
        // Focus arrives by the keyboard, as then the style shows it.
        (state.focused ? static_cast<QWidget*>(window->bits(index - 1)) : window->cmd_up_chars())->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCoreApplication::processEvents();
        const QImage drawn = inside(window->grab(box->geometry()));
        // What reached the screen is what the window draws now: changes of look repaint the box.
        const QRect area = box->geometry();
        const QImage on_screen = inside(window->screen()->grabWindow(window->winId(), area.x(), area.y(), area.width(), area.height()));
        EXPECT_EQ(largest_difference(drawn, on_screen), 0) << state.name;
        return drawn;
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

TEST_P(BitBoxLook, MatchesTheStylesOwnCheckBox)
{
    start(std::vector<unsigned char>(rom_size, 0));
    const BoxState& state = GetParam();
    const QImage painted = editor_box(9, state);
    const QImage reference = style_box(window->bits(9)->size(), state);
    EXPECT_LE(largest_difference(painted, reference), 2) << state.name;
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
    EXPECT_GT(largest_difference(cleared, checked), 50);
    EXPECT_GT(largest_difference(checked, focused), 20);
}

} // namespace
} // namespace queltan::testing
