// The window held by a firmware transfer in real time (Qt's offscreen platform, the Qt
// backend, the line a pseudo-terminal whose master side the test holds): it paints and
// answers queries meanwhile, and what came during the transfer runs after it. The holds
// of the Qt backend alone are tests/platform/hold_test.cpp.

#include "support/HoldProbes.h"
#include "ui/TForm1.h"
#include "widgets/QtPlatform.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace platform;

// The window during a whole SEND3 transfer, the one step of a run of a given script (the
// window's thread held by its 4 ms line pauses and the 3000 ms after the file): a query of
// the status line is answered with the progress as it stands, and the end-of-transfer
// text, set just before the 3000 ms, is painted during them rather than after; a key typed
// into the file box and a timer's tick, both due from the transfer's first line on, wait
// until the transfer has returned (3000 ms after that text).
TEST(WindowHoldTest, DuringATransferTheWindowRepaintsAndAnswersWhileNoHandlerRuns) {
    Pty pty;
    pty.drain();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fw.s37"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        for (int i = 0; i < 100; ++i) out.write(QByteArray("S1130000") + QByteArray::number(i) + "\r\n");
    }
    QtPlatform p;
    Journal journal;
    TForm1 w(p, {QStringLiteral("AUTOOFF")});
    showAndSettle(w);
    w.Session.Close();  // no scan tick in the way
    NotingTimer timer(p, journal, "tick", 10);
    const QString before = w.Edit1->text();
    const QString loading = QString::fromUtf8(w.StatusLanguage().status.MsgLoading);
    const QString over = QString::fromUtf8(w.StatusLanguage().status.MsgUpgradeOver);

    // The status line's paints, with what it showed and whether the thread was held; the
    // query goes out at its first progress paint, so it comes in during the transfer, and
    // so do the key and the timer.
    struct StatusPaint {
        QString text;
        bool whileHeld;
        qint64 atMs;
    };
    std::vector<StatusPaint> paints;
    std::unique_ptr<Reader> reader;
    struct Watch : QObject {
        std::function<void()> painted;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) painted();
            return false;
        }
    } watch;
    qint64 overPaintedAt = -1;
    watch.painted = [&] {
        paints.push_back({w.Panel14->text(), p.holding(), p.nowMs()});
        if (overPaintedAt < 0 && w.Panel14->text() == over) overPaintedAt = p.nowMs();
        if (!reader && w.Panel14->text().startsWith(loading)) {
            reader = std::make_unique<Reader>(p, *w.Panel14);
            timer.setEnabled(true);
            postKey(*w.Edit1, 'q');
        }
    };
    w.Panel14->installEventFilter(&watch);
    // When the key and the first tick were handled.
    qint64 keyAt = -1, firstTickAt = -1;
    QObject::connect(w.Edit1, &QLineEdit::textChanged, [&] {
        if (keyAt < 0) keyAt = p.nowMs();
    });
    timer.onTick = [&] {
        if (firstTickAt < 0) firstTickAt = p.nowMs();
    };

    w.Session.setUpgradeFile(file);
    w.Session.RunScript(PtyCom, {QStringLiteral("SEND3;1;NO;")});
    ASSERT_EQ(w.Session.job(), Job::UpgradeRun);
    EXPECT_TRUE(QTest::qWaitFor([&] { return keyAt >= 0 && firstTickAt >= 0; }, WaitLimitMs + 5000));
    w.Panel14->removeEventFilter(&watch);
    timer.setEnabled(false);

    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->answered()) << "the query was not answered during the transfer";
    EXPECT_TRUE(reader->whileHeld());
    EXPECT_TRUE(reader->text().startsWith(loading)) << reader->text().toStdString();
    bool overPaintedWhileHeld = false;
    for (const StatusPaint& paint : paints) overPaintedWhileHeld |= paint.whileHeld && paint.text == over;
    EXPECT_TRUE(overPaintedWhileHeld) << "the end of the transfer was not painted during the 3000 ms";
    ASSERT_GE(overPaintedAt, 0);
    // The 3000 ms are held whole after the end text; a little slack for its paint.
    constexpr qint64 PauseMs = 3000, PaintSlackMs = 100;
    EXPECT_GE(keyAt, overPaintedAt + PauseMs - PaintSlackMs) << "a key was handled inside the transfer";
    EXPECT_GE(firstTickAt, overPaintedAt + PauseMs - PaintSlackMs) << "a tick ran inside the transfer";
    EXPECT_EQ(w.Edit1->text(), before + QLatin1Char('q'));
    w.Session.Close();
    EXPECT_GT(pty.received(), 0);
    EXPECT_EQ(journal.insideHold, 0);
}

}  // namespace
