// Test entry: a QApplication, so that the real widgets exist. On POSIX systems on Qt's
// offscreen platform; on Windows on its own platform, whose fonts and style the window is
// made for (under wine: on an X display such as Xvfb, as scripts/windows.sh runs them).
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
#if !defined(Q_OS_WIN)
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
