#include <QApplication>

#include <gtest/gtest.h>

// GUI tests run headless and, unless told a scale, at one device pixel per pixel.
int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) // one test runs again at another scale
        qputenv("QT_SCALE_FACTOR", "1");
    // Each test sets the style it compares; a desktop's override would replace the reference
    // widgets' style behind its back.
    qunsetenv("QT_STYLE_OVERRIDE");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
