#include <QApplication>

#include <gtest/gtest.h>

// GUI tests run headless and at one device pixel per pixel, whatever the caller's environment says.
int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
