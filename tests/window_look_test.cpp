#include <algorithm>
#include <functional>
#include <iostream>
#include <random>

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QtMath>

#include "core/row_glyph.h"
#include "gui_fixture.h"
#include "image_diff.h"

namespace queltan::testing {
namespace {

QImage rgb(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_RGB32); }

// What a window shows: what reached the screen. The offscreen platform hands out only a logical
// size's worth of a scaled window's pixels, so there what the window paints now stands in.
QImage shown_by(QWidget& window)
{
    if (window.devicePixelRatioF() != 1)
        return rgb(window.grab());
    return rgb(window.screen()->grabWindow(window.winId()));
}

// A dark palette whose inactive text differs from its active text, as many desktop themes have it.
QPalette dark_palette()
{
    QPalette palette(QColor(0xee, 0xee, 0xee), QColor(0x3a, 0x3a, 0x3a), QColor(0x5a, 0x5a, 0x5a),
                     QColor(0x1a, 0x1a, 0x1a), QColor(0x2a, 0x2a, 0x2a), QColor(0xee, 0xee, 0xee),
                     QColor(0xff, 0xff, 0xff), QColor(0x24, 0x24, 0x24), QColor(0x30, 0x30, 0x30));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Inactive, role, QColor(0x90, 0x90, 0x90));
    palette.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    return palette;
}

// The editor's window rebuilt from real controls, which paint themselves: labels first, so that the
// boxes the design lays a pixel over them stand above, then the boxes and buttons, in tab order.
class RealWidgetsWindow : public QWidget {
    Q_OBJECT
public:
    explicit RealWidgetsWindow(EditorWindow& editor)
    {
        setFixedSize(editor.size());
        for (int row = 0; row < page_rows; ++row)
            copy_label(editor.chars(row));
        copy_label(editor.lbl_addr());
        for (int index = 0; index < box_count; ++index) {
            const BitCell original = editor.bits(index);
            auto* box = new QCheckBox(this);
            box->setGeometry(original.geometry());
            box->setChecked(original.isChecked());
            bits.push_back(box);
        }
        for (const QPushButton* original :
             {static_cast<QPushButton*>(editor.cmd_previous_page()), static_cast<QPushButton*>(editor.cmd_next_page()),
              editor.cmd_up_chars(), editor.cmd_down_chars(), editor.cmd_save(), editor.cmd_goto_page()}) {
            auto* button = new QPushButton(original->text(), this);
            button->setGeometry(original->geometry());
            button->setFont(original->font());
            button->setAutoDefault(false);
        }
        // Styles that animate a change show it settled at once, so that one picture tells.
        for (QWidget* widget : findChildren<QWidget*>())
            widget->setProperty("_kde_no_animations", true);
    }

    std::vector<QCheckBox*> bits;

private:
    void copy_label(const LabelCell& original)
    {
        auto* label = new QLabel(original.text(), this);
        label->setGeometry(original.geometry());
        label->setFont(original.font());
        label->setAlignment(original.alignment());
        label->setTextFormat(Qt::PlainText);
    }
};

// A style and palette as a user's desktop sets them.
struct Look {
    const char* name;
    const char* style;
    bool dark;        // a dark palette set for the whole application
    bool shows_hover; // the style draws a box under the pointer differently
};

enum class Activation { active, inactive, disabled }; // disabled: an active window, all its controls disabled
enum class Pointer { none, focus, hover, press };     // what is done to box 9

struct Condition {
    Look look;
    Activation activation;
    Pointer pointer;
};

std::string name_of(const Condition& c)
{
    static const char* const pointers[] = {"", "FocusedBox", "HoveredBox", "PressedBox"};
    static const char* const activations[] = {"Active", "Inactive", "Disabled"};
    return std::string(c.look.name) + activations[static_cast<int>(c.activation)] +
        pointers[static_cast<int>(c.pointer)];
}

void PrintTo(const Condition& c, std::ostream* out) { *out << name_of(c); }

constexpr int subject = 9; // a box with boxes all round

class WindowLook : public GuiTest, public ::testing::WithParamInterface<Condition> {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        style_name_ = QApplication::style()->name();
        palette_ = QApplication::palette();
    }
    void TearDown() override
    {
        GuiTest::TearDown();
        QApplication::setStyle(style_name_);
        QApplication::setPalette(palette_);
    }

    static void apply(const Look& look)
    {
        QStyle* style = QStyleFactory::create(QString::fromLatin1(look.style));
        ASSERT_NE(style, nullptr) << look.style << " is not installed";
        QApplication::setStyle(style);
        if (look.dark)
            QApplication::setPalette(dark_palette());
    }
    // Another look, as if the test had started under it.
    void apply_instead(const Look& look)
    {
        QApplication::setPalette(palette_);
        apply(look);
    }

    // Starts the editor on an image whose rows show a mix of checks and label texts.
    void start_varied()
    {
        std::vector<unsigned char> rom(rom_size);
        for (std::size_t i = 0; i < rom.size(); ++i)
            rom[i] = static_cast<unsigned char>(i * 37 + 0x41);
        start(rom);
    }

    // Does to box `subject` of `window`, which lies at `box` in it, what a user would, the box before
    // it given the focus by `focus_before`; returns how much that changed the box.
    static int act(QWidget& window, const QRect& box, const std::function<void()>& focus_before, QWidget& away,
                   Pointer pointer)
    {
        const QImage unchanged = rgb(window.grab(box));
        switch (pointer) {
        case Pointer::none: break;
        case Pointer::focus:
            focus_before();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            break;
        case Pointer::hover:
        case Pointer::press: {
            // To the window itself: the offscreen platform would hand a moved cursor to whichever window
            // lies there. The pointer comes from outside, as a real one does.
            QTest::mouseMove(away.windowHandle(), QPoint(5, 5));
            const QPoint at = box.center();
            QTest::mouseMove(window.windowHandle(), at);
            if (pointer == Pointer::press)
                QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, at);
            break;
        }
        }
        QCoreApplication::processEvents();
        return compare_images(unchanged, rgb(window.grab(box))).largest;
    }

    static void make_active(QWidget& window)
    {
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QCoreApplication::processEvents();
    }

    // What the editor shows against what the same controls as real widgets show, in the same state.
    ImageDifference editor_against_real_widgets(Activation activation, Pointer pointer, QImage* shown = nullptr)
    {
        RealWidgetsWindow real(*window);
        real.move(window->pos());
        real.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&real));
        QWidget away;
        away.setGeometry(QRect(window->geometry().bottomLeft() + QPoint(0, 20), QSize(20, 20)));
        away.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&away));

        QWidget* windows[] = {window.get(), &real};
        const QRect boxes[] = {window->bits(subject).geometry(), real.bits[subject]->geometry()};
        const std::function<void()> befores[] = {[this] { window->bits(subject - 1).setFocus(); },
                                                 [&real] { real.bits[subject - 1]->setFocus(); }};
        QImage images[2];
        for (int w = 0; w < 2; ++w) {
            make_active(*windows[w]);
            changed[w] = act(*windows[w], boxes[w], befores[w], away, pointer);
            if (activation == Activation::inactive)
                make_active(away);
            if (activation == Activation::disabled)
                windows[w]->setEnabled(false);
            // A look is compared settled: what a style animates is seen once it has ended.
            EXPECT_TRUE(animations_ended());
            images[w] = w == 0 ? shown_by(*window) : rgb(real.grab());
            if (pointer == Pointer::press)
                QTest::mouseRelease(windows[w]->windowHandle(), Qt::LeftButton, {}, boxes[w].center());
            QTest::mouseMove(away.windowHandle(), QPoint(5, 5));
        }
        if (shown)
            *shown = images[0];
        EXPECT_EQ(images[0].size(), images[1].size());
        return compare_images(images[0], images[1]);
    }

    int changed[2] = {}; // how much the pointer changed the box, in the editor and in real widgets

private:
    QString style_name_;
    QPalette palette_;
};

// Every picture the window paints in place of a control is what the control would paint itself.
TEST_P(WindowLook, IsWhatRealWidgetsShow)
{
    const Condition& condition = GetParam();
    apply(condition.look);
    start_varied();
    const ImageDifference difference = editor_against_real_widgets(condition.activation, condition.pointer);
    std::cout << "largest difference " << name_of(condition) << " at scale " << window->devicePixelRatioF() << ": "
              << difference.largest << "\n";
    EXPECT_LE(difference.largest, 2) << "at device pixel " << difference.at.x() << "," << difference.at.y();
    // Were the state not drawn at all, the comparison would prove nothing.
    if (condition.pointer != Pointer::none && (condition.pointer != Pointer::hover || condition.look.shows_hover)) {
        EXPECT_GT(changed[1], 8) << "a real box shows the state";
    }
}

constexpr Look looks[] = {
    {"Fusion", "Fusion", false, false},           {"FusionDark", "Fusion", true, false},
    {"Windows", "Windows", false, false},         {"WindowsDark", "Windows", true, false},
    {"Adwaita", "Adwaita", false, true},          {"AdwaitaDarkPalette", "Adwaita", true, true},
    {"AdwaitaDark", "Adwaita-Dark", false, true}, {"AdwaitaHighContrast", "Adwaita-HighContrast", false, true},
};

std::vector<Condition> all_conditions()
{
    std::vector<Condition> conditions;
    for (const Look& look : looks) {
        for (Activation activation : {Activation::active, Activation::inactive})
            for (Pointer pointer : {Pointer::none, Pointer::focus, Pointer::hover, Pointer::press})
                conditions.push_back({look, activation, pointer});
        conditions.push_back({look, Activation::disabled, Pointer::none});
    }
    return conditions;
}

INSTANTIATE_TEST_SUITE_P(Conditions, WindowLook, ::testing::ValuesIn(all_conditions()),
                         [](const auto& test) { return name_of(test.param); });

// Pictures made under one palette or style are not shown under the next.
TEST_F(WindowLook, FollowsPaletteAndStyleChanges)
{
    start_varied();
    make_active(*window);
    const QImage before = shown_by(*window);

    QApplication::setPalette(dark_palette());
    QImage painted;
    ImageDifference difference = editor_against_real_widgets(Activation::active, Pointer::none, &painted);
    EXPECT_LE(difference.largest, 2) << "after the palette changed";
    EXPECT_GT(compare_images(before, painted).largest, 100) << "the palette change shows";

    QApplication::setStyle(QStyleFactory::create("Windows"));
    difference = editor_against_real_widgets(Activation::active, Pointer::none);
    EXPECT_LE(difference.largest, 2) << "after the style changed";
}

// A page step changes most checks at once; styles that animate a change show it settled once the
// animation ends, and a kept picture must not hold a frame from the middle. Right after the step
// another window comes up: the editor, made inactive, paints its pictures again while such an
// animation would be part way, and is compared as it stands once every animation is over, so the
// outcome does not depend on the machine's speed.
TEST_F(WindowLook, ShowsChangedChecksSettled)
{
    apply({"Adwaita", "Adwaita", false, true});
    start_varied();
    make_active(*window);
    ASSERT_TRUE(animations_ended());
    // Held until the button shows it pressed, as a hand holds it. Released within a frame of its
    // press, any push button under Adwaita keeps that first frame on screen after its animation.
    QTest::mousePress(window->cmd_next_page(), Qt::LeftButton);
    ASSERT_EQ(state().view_offset, 32);
    ASSERT_TRUE(animations_ended());
    QTest::mouseRelease(window->cmd_next_page(), Qt::LeftButton);

    RealWidgetsWindow real(*window);
    real.move(window->pos());
    real.show();
    make_active(real);
    ASSERT_TRUE(animations_ended());
    const QImage shown = shown_by(*window);

    QWidget away;
    away.setGeometry(QRect(window->geometry().bottomLeft() + QPoint(0, 20), QSize(20, 20)));
    away.show();
    make_active(away);
    const ImageDifference difference = compare_images(shown, rgb(real.grab()));
    EXPECT_LE(difference.largest, 2) << "at device pixel " << difference.at.x() << "," << difference.at.y();
}

// A step shows pictures made on earlier pages: after steps through an image whose rows and labels
// repeat, and back, with a box focused by key, the page shows what real widgets show, under every
// look.
TEST_F(WindowLook, ShowsWhatRealWidgetsShowAfterStepsThroughAnImage)
{
    std::mt19937 random(7);
    std::vector<unsigned char> rom(rom_size);
    std::generate(rom.begin(), rom.end(), [&] { return static_cast<unsigned char>(random()); });
    const auto focus_by_key = [](const std::function<void()>& focus_before) {
        focus_before();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        apply_instead(look);
        start(rom);
        make_active(*window);
        focus_by_key([this] { window->bits(subject - 1).setFocus(); });
        for (int step = 0; step < 48; ++step)
            QTest::keyClick(window->windowHandle(), step < 32 ? Qt::Key_PageDown : Qt::Key_PageUp);
        ASSERT_EQ(state().view_offset, 16 * page_rows);
        ASSERT_TRUE(animations_ended());
        const QImage shown = shown_by(*window);

        RealWidgetsWindow real(*window);
        real.move(window->pos());
        real.show();
        make_active(real);
        focus_by_key([&real] { real.bits[subject - 1]->setFocus(); });
        ASSERT_TRUE(animations_ended());
        const ImageDifference difference = compare_images(shown, rgb(real.grab()));
        EXPECT_LE(difference.largest, 2) << "at device pixel " << difference.at.x() << "," << difference.at.y();
    }
}

// Row labels line up in columns only in a fixed-pitch face, whatever the system names as one. Run
// by ctest also with a font set-up whose fixed-pitch family is a proportional face.
TEST_F(GuiTest, LabelsAreFixedPitchOnOneLine)
{
    if (qEnvironmentVariableIsSet("QUELTAN_PROPORTIONAL_FIXED_FONT")) {
        ASSERT_FALSE(QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).fixedPitch())
            << "the font set-up did not take";
    }
    // Rows whose texts differ most in a proportional face: wide and narrow last characters.
    const std::vector<unsigned char> bytes = {'W', 'i', 'm', '.', 0x1D, '&', '|', 'M'};
    start(bytes);
    const QFontMetricsF metrics(window->chars(0).font());
    const qreal cell = metrics.horizontalAdvance(QLatin1Char('0'));
    for (int byte = 0; byte < 256; ++byte) {
        const QString text = QString::fromStdString(row_label(static_cast<std::uint8_t>(byte)));
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(text), text.size() * cell) << text.toStdString();
    }
    for (int row = 0; row < static_cast<int>(bytes.size()); ++row) {
        const LabelCell label = window->chars(row);
        ASSERT_EQ(label.text().size(), 4);
        // The ink of the painted label lies on one line and ends clear of its right edge: all four
        // characters show. Its last row and column lie under the controls next to it.
        const qreal ratio = window->devicePixelRatioF();
        const QImage image = rgb(window->grab(label.geometry()));
        const int covered = qCeil(ratio);
        const QRgb background = image.pixel(0, 0);
        QRect ink;
        for (int y = 0; y < image.height() - covered; ++y)
            for (int x = 0; x < image.width() - covered; ++x)
                if (image.pixel(x, y) != background)
                    ink |= QRect(x, y, 1, 1);
        EXPECT_LE(ink.height(), metrics.height() * ratio) << label.text().toStdString();
        EXPECT_LT(ink.right(), image.width() - covered - 1) << label.text().toStdString();
        EXPECT_GE(ink.width(), 3 * cell * ratio) << label.text().toStdString();
    }
}

} // namespace
} // namespace queltan::testing

#include "window_look_test.moc"
