#pragma once
// What the TA session needs of its surroundings, and nothing more: the clock, holds,
// timers, serial ports, the dispatch point its handlers run through, and the sleep
// inhibitor around an upgrade. No box and no dialog: what the session has to say goes to
// its observer, and the front end shows it. Every platform is a host (Platform.h).

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <stdexcept>

namespace platform {

// A run-time failure (a number that does not convert, a file that cannot be read, a
// value a control refuses). It ends the handler that raised it; the dispatch point
// shows its text in an error box.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()) {}
};

enum class BoxKind { Error, Warning };

// One timer's clock source. Start (re)starts the count with the given interval.
class TimerBackend {
public:
    virtual ~TimerBackend() = default;
    virtual void start(int intervalMs) = 0;
    virtual void stop() = 0;
};

class SerialBackend;

class Host {
public:
    virtual ~Host() = default;

    // Millisecond clock.
    virtual qint64 nowMs() = 0;
    // Holds the session's thread for ms milliseconds: no handler runs meanwhile; timer
    // events and deliveries that fall due are handled afterwards, in order. (The window's
    // backend still paints and answers the desktop during it; see QtPlatform.h.)
    virtual void holdMs(int ms) = 0;

    // A timer fires, and a serial backend delivers, on the thread that created it; start,
    // stop and destroy it there too.
    virtual std::unique_ptr<TimerBackend> createTimer(std::function<void()> onFire) = 0;
    virtual std::unique_ptr<SerialBackend> createSerial() = 0;

    // Every timer tick and delivery runs through here: an exception ends the handler, and
    // the host tells of it (the window in an error box).
    virtual void dispatch(const std::function<void()>& handler) = 0;

    // While on (a firmware upgrade runs), the machine does not suspend or idle-sleep: a TA
    // cut off in mid-flash can be left without firmware. Repeating a state changes nothing.
    virtual void stayAwake(bool /*on*/) {}
};

}  // namespace platform
