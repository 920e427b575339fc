// The session's receive side: a TaSession on the virtual platform, with the input as the
// TA's bursts. The first byte picks the way in:
//   0  the receive handlers themselves: an awaited text, then deliveries to either one;
//   1  a probe of COM1 and, when the answer names an ISDN TA, the read-back of its settings;
//   2  an upgrade run of a three-line file;
//   3  a settings write of a record taken from the input.
// In 1 to 3 the device answers each write of the program with the next burst of the
// input. Every job comes to its end within a bound of virtual time, the port closed.

#include "FuzzInput.h"

#include "core/Session.h"
#include "support/SessionInternals.h"
#include "core/SessionState.h"
#include "platform/VirtualPlatform.h"

#include <QFile>
#include <QTemporaryDir>

#include <deque>
#include <memory>

namespace {

class QuietObserver : public SessionObserver {
public:
    void statusShown(const StatusEvent&) override {}
    void boxShown(const SessionBox&) override {}
    void programBox(platform::BoxKind, const std::vector<i18n::Message>&) override {}
    void versionShown(VersionRow, const QString&) override {}
    void portShown(int) override {}
    void gaugeRange(int) override {}
    void gaugeProgress(int) override {}
    void consoleAdded(const QString&) override {}
    void consoleCleared() override {}
    void repaintNow(bool) override {}
    void scriptLineSelected(ScriptId, int) override {}
    void settingsRead(const settings::ReadBack&) override {}

    void writeNoticeDone() override {}
    void jobEnded(const JobResult& result) override { last = result; }
    settings::SettingsRecord toWrite;
    JobResult last;
};

// Answers every write with the next burst, after a delay of its own.
class BurstDevice : public platform::VirtualDevice {
public:
    std::vector<Chunk> receive(const QByteArray&, qint64 nowMs) override {
        if (bursts.empty()) return {};
        Chunk chunk{nowMs + delays.front(), bursts.front()};
        bursts.pop_front();
        delays.pop_front();
        return {chunk};
    }
    std::deque<QByteArray> bursts;
    std::deque<qint64> delays;
};

const QString& firmwareFile() {
    static QTemporaryDir dir;
    static const QString name = [] {
        const QString path = dir.filePath(QStringLiteral("fw.s37"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write("S00600004844521B\r\nS1130000000102030405060708090A0B0C0D0E0F74\r\nS9030000FC\r\n");
        return path;
    }();
    return name;
}

void checkReceiveState(TaSession& session) {
    const SessionInternals s = inside(session);
    FUZZ_CHECK(s.RxCount >= 0 && s.RxCount < RxWindow);
    FUZZ_CHECK(s.LinePos >= 0 && s.LinePos < LineBufSize);
    FUZZ_CHECK(s.GotData == 0 || s.GotData == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t mode = in.byte() % 4;

    platform::VirtualPlatform vp;
    QuietObserver observer;
    TaSession session(vp, observer);

    if (mode == 0) {
        const QByteArray awaited = in.text();  // a C string, as the scripts hand it over
        inside(session).WaitString(awaited.constData());
        while (!in.empty()) {
            const uint8_t handler = in.byte();
            const QByteArray burst = in.text();
            if (handler % 2 == 0)
                inside(session).Comm1ReceiveData(burst.constData(), int(burst.size()));
            else
                inside(session).Comm1ReceiveClear(burst.constData(), int(burst.size()));
            checkReceiveState(session);
        }
        return 0;
    }

    auto device = std::make_shared<BurstDevice>();
    if (mode == 3) {
        settings::SettingsRecord& r = observer.toWrite;
        r.CountryType = int(int8_t(in.byte()));
        r.SPID1 = QString::fromLatin1(in.text());
        r.DialS = QString::fromLatin1(in.text());
        r.MSN[0] = QString::fromLatin1(in.text());
        r.SAD[3] = QString::fromLatin1(in.text());
        r.CodeC = in.byte() % 3;
        r.CallC = in.byte() % 3;
    }
    while (!in.empty() && device->bursts.size() < 64) {
        device->delays.push_back(in.byte() * 8);
        device->bursts.push_back(in.text());
    }
    vp.attach(1, device);

    switch (mode) {
    case 1: session.ProbePort(1); break;
    case 2:
        inside(session).UpgradeFileName = firmwareFile();
        session.Upgrade(1);
        break;
    default: session.WriteSettings(1, [&observer] { return observer.toWrite; }); break;
    }
    // A probe and a read-back take about 15 s, an upgrade about a minute if every step
    // waits out its watchdog.
    const bool ended = vp.runUntil([&] { return session.job() == Job::Idle; }, 10 * 60 * 1000);
    FUZZ_CHECK(ended);
    checkReceiveState(session);
    vp.advance(5000);  // whatever is still pending comes to nothing
    FUZZ_CHECK(session.job() == Job::Idle);
    if (vp.isPortOpen(1)) {
        // Only an upgrade run that failed at a step keeps its port, for the debug console;
        // the session still holds it, and closing releases it.
        FUZZ_CHECK(mode == 2 && observer.last.job == Job::UpgradeRun && observer.last.outcome == Outcome::Failed);
        session.Close();
    }
    FUZZ_CHECK(!vp.isPortOpen(1));
    return 0;
}
