#pragma once
// The platform layer on Qt Core alone: real time, Qt timers, serial ports through
// ThreadedSerial, the user's language. A program without widgets (a command-line or test
// session) uses it as it is; QtPlatform adds the boxes and dialogs of the window.
//
// It works on any thread that runs a Qt event loop (the main thread or a QThread): its
// timers fire and its serial ports (local devices or network ports) deliver on the thread that created them. Create it,
// and use it, on that one thread, after the QCoreApplication exists.
//
// Without widgets a message box is a line on standard error
// ("isdn-ta: error: <text>"), or goes to the sink set with setMessageSink(); the
// open-file dialog is always cancelled. Its serial ports print nothing: a program on it
// asks CommPort::OpenError() and the line-lost reason and reports them as it reports.

#include "platform/Platform.h"
#include "platform/PreciseSleep.h"
#include "platform/SleepInhibitor.h"

#include <QElapsedTimer>

#include <functional>
#include <map>
#include <memory>

namespace platform {

class ThreadedSerial;

class QtCorePlatform : public Platform {
public:
    using MessageSink = std::function<void(BoxKind kind, const QString& text)>;

    // The program name that starts each message line on standard error.
    static constexpr const char* MessagePrefix = "isdn-ta";

    QtCorePlatform();

    qint64 nowMs() override;
    void holdMs(int ms) override;
    std::unique_ptr<TimerBackend> createTimer(std::function<void()> onFire) override;
    std::unique_ptr<SerialBackend> createSerial() override;
    // To the message sink if one is set, else one line on standard error (a CR in the
    // text breaks the line there too).
    void showMessage(BoxKind kind, const QString& text) override;
    // No dialog without widgets: always cancelled.
    std::optional<QString> runOpenDialog(const OpenDialogSettings& settings) override;
    // Runs paint at once.
    void repaintNow(const std::function<void()>& paint) override;
    quint16 userLanguageId() override;
    // One request of the process's sleep inhibitor (platform/SleepInhibitor.h).
    void stayAwake(bool on) override;

    // Where message boxes go instead of standard error; an empty sink restores that.
    void setMessageSink(MessageSink sink);

    // COM<comNumber> of this platform's serial ports is the device at path (a program
    // that drives one TA per platform, each on any device); an empty path returns the
    // COM number to the port map. Applies to ports opened from then on.
    void setDevicePathForCom(int comNumber, const QString& path);

protected:
    // A hold's sleep: the calling thread sleeps ns nanoseconds (a little more, as sleeps do).
    virtual void pause(qint64 ns);
    // The port createSerial() hands out (a local device or a network port, as the slot
    // names), for a backend that adds to it.
    std::unique_ptr<ThreadedSerial> createPort();
    qint64 clockNs() const;

private:
    QElapsedTimer clock_;
    AwakeRequest awake_;
    PreciseSleeper sleeper_;  // the session's thread is the only one that holds
    MessageSink messageSink_;
    std::shared_ptr<std::map<int, QString>> devicePaths_ = std::make_shared<std::map<int, QString>>();
};

// The line showMessage writes to standard error: "isdn-ta: warning: <text>\n".
QString messageLine(BoxKind kind, const QString& text);

}  // namespace platform
