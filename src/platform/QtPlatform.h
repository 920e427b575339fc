#pragma once
// The program's backend of the platform layer: QtCorePlatform (real time, Qt timers,
// serial ports through QtSerial) with real message boxes and the open-file dialog, which
// need Qt Widgets. Create it after the QApplication, on the window's thread:
//   QApplication app(argc, argv); platform::QtPlatform p; TForm1 w(p, args); w.show(); app.exec();

#include "platform/DialogSetup.h"
#include "platform/QtCorePlatform.h"

namespace platform {

class QtPlatform : public QtCorePlatform {
public:
    // A modal box over the active window (the message sink, if set, is not used).
    void showMessage(BoxKind kind, const QString& text) override;
    std::optional<QString> runOpenDialog(const OpenDialogSettings& settings) override;
};

}  // namespace platform
