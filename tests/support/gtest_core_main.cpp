// Test entry of the programs that put up no widget: a QCoreApplication, the event loop
// the platform layer's timers, sockets and serial ports run on. That they start without a
// QApplication is part of what they show: the platform layer needs no Qt Widgets or Gui.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
