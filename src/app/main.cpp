// isdn-ta-tool: finds the ISDN terminal adapter on COM1..COM8, upgrades its firmware and
// reads and writes its settings.

#include "app/Automation.h"
#include "platform/QtPlatform.h"
#include "ui/TForm1.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("isdn-ta-tool"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/isdn-ta-tool.svg")));

    QStringList args = QApplication::arguments();
    args.removeFirst();  // the program's own path is not an option

    std::unique_ptr<platform::QtPlatform> platform = makePlatformForEnvironment();
    TForm1 window(*platform, args);
    window.show();
    startAutomationForEnvironment(window);
    return QApplication::exec();
}
