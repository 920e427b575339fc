#pragma once
// What the tests of the holds in real time share (Qt's offscreen platform, POSIX only):
// tests/platform/hold_test.cpp holds the Qt backend under plain widgets,
// tests/ui/window_hold_test.cpp the window during a transfer. A journal of the handlers
// that ran, a timer that notes its ticks, posted keys, a pseudo-terminal as COM3 and a
// reader of a widget's accessible text from another thread.

#include "platform/Timer.h"
#include "widgets/QtPlatform.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

constexpr int WaitLimitMs = 10000;  // generous: the tests run under sanitizers on 2 cores
constexpr int PtyCom = 3;

// What ran, in order, and whether the window's thread was held meanwhile.
struct Journal {
    std::vector<std::string> entries;
    int insideHold = 0;  // handlers that ran while a hold was under way

    void note(const platform::QtPlatform& p, const std::string& what) {
        entries.push_back(what);
        if (p.holding()) ++insideHold;
    }
    bool has(const std::string& what) const { return std::find(entries.begin(), entries.end(), what) != entries.end(); }
};

class NotingTimer : public platform::Timer {
public:
    NotingTimer(platform::QtPlatform& p, Journal& journal, std::string name, int intervalMs)
        : Timer(p, intervalMs, false), p_(p), journal_(journal), name_(std::move(name)) {}
    std::function<void()> onTick;
    int ticks = 0;

protected:
    void tick() override {
        ++ticks;
        journal_.note(p_, name_);
        if (onTick) onTick();
    }

private:
    platform::QtPlatform& p_;
    Journal& journal_;
    std::string name_;
};

inline void postKey(QWidget& w, char c) {
    QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_A + (c - 'a'), Qt::NoModifier,
                                                  QString(QLatin1Char(c))));
}

// A pseudo-terminal whose slave side is COM3 of the platforms made while it lives.
class Pty {
public:
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
            return;
        }
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        saved_ = qgetenv("ISDN_TA_COM3");
        qputenv("ISDN_TA_COM3", ::ptsname(master_));
    }
    ~Pty() {
        qputenv("ISDN_TA_COM3", saved_);
        stopDraining();
        if (master_ >= 0) ::close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // As the TA would answer: the bytes reach the port's thread at once.
    void send(const QByteArray& bytes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0) {
                done += n;
            } else {
                pollfd fd{master_, POLLOUT, 0};
                ::poll(&fd, 1, 50);
            }
        }
    }

    // Reads and drops what the program sends, on a thread of its own.
    void drain() {
        draining_ = true;
        drainer_ = std::thread([this] {
            char buffer[4096];
            while (draining_) {
                pollfd fd{master_, POLLIN, 0};
                if (::poll(&fd, 1, 20) > 0) received_ += qint64(std::max<ssize_t>(0, ::read(master_, buffer, sizeof buffer)));
            }
        });
    }
    void stopDraining() {
        draining_ = false;
        if (drainer_.joinable()) drainer_.join();
    }
    qint64 received() const { return received_; }

private:
    int master_ = -1;
    QByteArray saved_;
    std::thread drainer_;
    std::atomic<bool> draining_{false};
    std::atomic<qint64> received_{0};
};

// Asks a widget's accessible text from another thread, as a screen reader's query reaches
// the window's thread; notes whether the answer came while the thread was held.
class Reader {
public:
    Reader(platform::QtPlatform& p, QWidget& widget) {
        thread_ = std::thread([this, &p, &widget] {
            QMetaObject::invokeMethod(
                &widget,
                [&] {
                    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&widget);
                    text_ = iface ? iface->text(QAccessible::Name) : QString();
                    whileHeld_ = p.holding();
                },
                Qt::BlockingQueuedConnection);
            answered_ = true;
        });
    }
    ~Reader() { thread_.join(); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool answered() const { return answered_; }
    bool whileHeld() const { return whileHeld_; }
    QString text() const { return text_; }

private:
    std::thread thread_;
    std::atomic<bool> answered_{false};
    QString text_;
    bool whileHeld_ = false;
};

inline void showAndSettle(QWidget& w) {
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
}
