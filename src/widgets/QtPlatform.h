#pragma once
// The program's backend of the platform layer: QtCorePlatform (real time, Qt timers,
// serial ports through ThreadedSerial) with real message boxes and the open-file dialog, which
// need Qt Widgets. Create it after the QApplication, on the window's thread:
//   QApplication app(argc, argv); platform::QtPlatform p; TForm1 w(p, args); w.show(); app.exec();
//
// Its holds never look hung: while the window's thread is held (a probe's pause, a whole
// firmware transfer) it lets Qt paint, answer the window system (expose, resize, the
// window manager's ping) and answer accessibility queries, every ServeEveryMs. Everything
// that would run a handler of the program waits for the hold's end, in order: input
// (mouse, keys, wheel, close, focus) stays queued, and this platform's timer ticks and
// serial deliveries wait at its HoldGate.
//
// Its serial ports tell their failures on standard error ("isdn-ta-tool: COM3 (/dev/ttyUSB0)
// cannot be opened: ..."), where the window program's user looks for them:
//   createSerial() = ThreadedSerial (a local device or a network port, as the slot names),
//                    told on stderr, its turns held back at the HoldGate during a hold

#include "platform/DialogSetup.h"
#include "platform/HoldGate.h"
#include "platform/QtCorePlatform.h"

#include <memory>

namespace platform {

class QtPlatform : public QtCorePlatform {
public:
    // How often a hold lets the window paint and answer.
    static constexpr int ServeEveryMs = 100;

    QtPlatform();
    ~QtPlatform() override;

    // The time passes as QtCorePlatform's does; meanwhile the window paints and answers.
    void holdMs(int ms) override;
    std::unique_ptr<TimerBackend> createTimer(std::function<void()> onFire) override;
    std::unique_ptr<SerialBackend> createSerial() override;
    // A modal box over the active window (the message sink, if set, is not used).
    void showMessage(BoxKind kind, const QString& text) override;
    std::optional<QString> runOpenDialog(const OpenDialogSettings& settings) override;
    // Paints at once, unless the window was painted less than ServeEveryMs ago: a transfer
    // asks after every line, and painting each would cost more than the transfer itself.
    // What a skipped call would have shown is painted at the hold's next serving or when
    // the event loop runs again, from the widgets' own update requests.
    void repaintNow(const std::function<void()>& paint) override;

    // Whether the window's thread is held now (tests ask it from paint and answer handlers).
    bool holding() const { return gate_->closed(); }

protected:
    void pause(qint64 ns) override;

private:
    class InputKeeper;
    void serveWindow();

    std::shared_ptr<HoldGate> gate_;
    std::unique_ptr<InputKeeper> keeper_;
    qint64 servedAtNs_ = 0;
    qint64 paintedAtNs_ = -qint64(ServeEveryMs) * 1000000;  // the first call paints
    bool serving_ = false;
};

}  // namespace platform
