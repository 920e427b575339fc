// isdn-ta-tool: finds the ISDN terminal adapter on COM1..COM8, upgrades its firmware and
// reads and writes its settings.

#include "app/Automation.h"
#include "app/Options.h"
#include "platform/ProcessSetup.h"
#include "serial/PortMap.h"
#include "ui/TForm1.h"
#include "widgets/QtPlatform.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>

namespace {

// The COM slots the settings file names ([ports] COM1..COM8); a variable wins over them.
// A value that is no usable path is said on standard error and left out.
void readSlotMap() {
    QStringList skipped;
    platform::setConfiguredDevices(
        platform::readSlotSettings(platform::settingsFilePath(QStringLiteral("isdn-ta-tool")), &skipped));
    for (const QString& line : skipped) std::fprintf(stderr, "isdn-ta-tool: %s\n", line.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
    platform::prepareProcess();
    // --help, --version and --list-ports need no window, so no display: they are answered
    // before the application object that would want one.
    QStringList rawArgs;
    for (int i = 1; i < argc; ++i) rawArgs << QString::fromLocal8Bit(argv[i]);
    if (const std::optional<app::InfoOption> info = app::infoOption(rawArgs)) {
        QCoreApplication core(argc, argv);  // the serial ports' look-up and open test
        QCoreApplication::setApplicationName(QStringLiteral("isdn-ta-tool"));
        readSlotMap();
        return app::runInfoOption(*info);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("isdn-ta-tool"));
    // On Windows the window takes the program's own icon (IDI_ICON1 in its resources), which
    // needs no SVG plugin.
#if !defined(Q_OS_WIN)
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/isdn-ta-tool.svg")));
#endif
    readSlotMap();

    QStringList args = QApplication::arguments();
    args.removeFirst();  // the program's own path is not an option

    std::unique_ptr<platform::QtPlatform> platform = makePlatformForEnvironment();
    TForm1 window(*platform, args);
    window.show();
    startAutomationForEnvironment(window);
    return QApplication::exec();
}
