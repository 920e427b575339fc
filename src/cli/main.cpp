// isdn-ta-cli: the TA sessions of the window without a display, many ports at once.

#include "cli/App.h"
#include "platform/ProcessSetup.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    platform::prepareProcess();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("isdn-ta-cli"));
    return cli::runCli(argc, argv);
}
