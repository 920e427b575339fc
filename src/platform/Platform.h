#pragma once
// The platform layer: what the window's logic needs of its surroundings (time, timers,
// message boxes, the open-file dialog, repaint, the user's language, serial ports).
// Its backends: QtCorePlatform (real time, no widgets), QtPlatform (the program: Qt
// Core's plus message boxes and dialogs) and VirtualPlatform (tests, virtual time).
// Nothing outside src/platform/ and src/serial/ (the serial ports) talks to the operating
// system. This header needs no widgets, so code that only talks to a TA links without Qt
// Widgets or Qt Gui.

#include "serial/SerialError.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform {

// A run-time failure (a number that does not convert, a file that cannot be read, a
// value a control refuses). It ends the handler that raised it; the dispatch point
// shows its text in an error box.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()) {}
};

enum class BoxKind { Error, Warning };

// The words the platform shows of its own, given by the window in its language: the
// titles of the boxes, and the text of an error that ends a handler (nullptr: an error of
// unknown kind). Unset, the titles are English and an error shows its what().
struct ShownWords {
    QString errorTitle = QStringLiteral("Error");
    QString warningTitle = QStringLiteral("Warning");
    std::function<QString(const std::exception* error)> errorText;
};

struct OpenDialogSettings {
    QString filter;       // "Name|pattern|Name|pattern..."
    int filterIndex = 1;  // 1-based, as the dialog counts its filter pairs
    QString fileName;
    QString title;
    QString defaultExt;
};

// One timer's clock source. Start (re)starts the count with the given interval.
class TimerBackend {
public:
    virtual ~TimerBackend() = default;
    virtual void start(int intervalMs) = 0;
    virtual void stop() = 0;
};

// One serial device. Deliveries (bursts of received bytes, or a line-error text) reach
// the sink on the thread that created the backend (the window's, or a session's), in
// order, through the dispatch point.
class SerialBackend {
public:
    using DeliverySink = std::function<void(const QByteArray&)>;
    virtual ~SerialBackend() = default;
    // Opens COM<comNumber> exclusively at 115200 8N1; false when it cannot be opened.
    virtual bool open(int comNumber) = 0;
    // Why the last open() of a closed backend failed: the system's word for it and one line
    // that names the port (and its device) with a hint where the system's reason alone does
    // not help; empty (NoError) once an open succeeds. Nothing is printed: the program shows
    // it where its user looks.
    virtual SerialError openError() const = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Copies the bytes and queues them; returns at once. Bytes of successive calls go out
    // in call order.
    virtual void write(const QByteArray& bytes) = 0;
    virtual void purgeInput() = 0;
    virtual void purgeOutput() = 0;
    // Bytes written but not yet on the wire (our queue and the driver's).
    virtual int outQueueCount() = 0;
    // Bytes written that the system has not taken yet: they still wait in this program
    // (our queue, the port object's buffer). At 0 the system holds every byte written; a
    // write the system took only part of leaves the rest here. A backend that hands each
    // write to its device whole keeps the default.
    virtual qint64 untakenBytes() { return 0; }
    virtual void setDeliverySink(DeliverySink sink) = 0;

    // Told once, on the thread that created the backend and after the last delivery, when
    // the line is gone for good (the device hung up or was removed). From then until
    // close() nothing is read and nothing is sent.
    using LineLostSink = std::function<void(const QString& reason)>;
    virtual void setLineLostSink(LineLostSink sink) = 0;
    // True once the line is gone; may be asked while that thread is held.
    virtual bool lineLost() const = 0;
    // Why the line is gone, once lineLost() is true: what the line-lost sink will be told,
    // for a caller that learns of the loss while its thread is held (a transfer). Empty
    // where the backend does not tell it.
    virtual QString lineLostReason() const { return {}; }
};

class Platform {
public:
    virtual ~Platform() = default;

    // Millisecond clock.
    virtual qint64 nowMs() = 0;
    // Holds the window's thread for ms milliseconds: no handler runs meanwhile; timer
    // events and deliveries that fall due are handled afterwards, in order. (The window's
    // backend still paints and answers the desktop during it; see QtPlatform.h.)
    virtual void holdMs(int ms) = 0;

    // A timer fires, and a serial backend delivers, on the thread that created it; start,
    // stop and destroy it there too.
    virtual std::unique_ptr<TimerBackend> createTimer(std::function<void()> onFire) = 0;
    virtual std::unique_ptr<SerialBackend> createSerial() = 0;

    // Modal box with one OK button; a CR in the text breaks the line.
    virtual void showMessage(BoxKind kind, const QString& text) = 0;
    // Modal open-file dialog; the chosen full path, or nothing when cancelled.
    virtual std::optional<QString> runOpenDialog(const OpenDialogSettings& settings) = 0;
    // Runs paint (which repaints a widget, or part of one) at once, before returning: the
    // window shows its progress while a handler holds its thread. A window backend may
    // skip a call that comes within a frame of the last paint (QtPlatform).
    virtual void repaintNow(const std::function<void()>& paint) = 0;
    // The user's language as a Windows language identifier.
    virtual quint16 userLanguageId() = 0;
    // Told of every text put into the status line (tests keep them in order).
    virtual void statusShown(const QString& /*text*/) {}
    // While on (a firmware upgrade runs), the machine does not suspend or idle-sleep: a TA
    // cut off in mid-flash can be left without firmware. Repeating a state changes nothing.
    virtual void stayAwake(bool /*on*/) {}

    // The single dispatch point: runs an event handler and catches any exception; its
    // text goes to a modal error box and the handler ends there.
    void dispatch(const std::function<void()>& handler);

    // The words of the boxes, set whenever the window's language changes.
    void setShownWords(ShownWords words) { words_ = std::move(words); }
    const ShownWords& shownWords() const { return words_; }

private:
    ShownWords words_;
};

}  // namespace platform
