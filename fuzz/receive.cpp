// The receive side. The first byte picks the way in:
//   0  the reply matcher itself: an awaited text, then operations on it (deliveries the
//      logged or the quiet way, clears, a new awaited text, a line laid over the front,
//      a position, a reset), each checked against a plain model of the dialogue's matcher
//      written straight from its rules: every reported completion, the position, the
//      match and the whole receive block agree after every operation;
//   1  a probe of COM1 and, when the answer names an ISDN TA, the read-back of its settings;
//   2  an upgrade run of a three-line file;
//   3  a settings write of a record taken from the input.
// In 1 to 3 a TaSession on the virtual platform runs the job through its face, and the
// device answers each write of the program with the next burst of the input. Every job
// comes to its end within a bound of virtual time, the port closed.

#include "FuzzInput.h"

#include "core/ReplyMatcher.h"
#include "core/Session.h"
#include "platform/VirtualPlatform.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace {

// The matcher as the dialogue describes it, one statement per rule and no shortcut: a
// receive block, an awaited text in its own block, the count and the match position.
struct ModelMatcher {
    std::vector<char> RxBuf = std::vector<char>(ReplyMatcher::BlockBytes, 0);
    std::vector<char> LineBuf = std::vector<char>(ReplyMatcher::AwaitedMax + 1, 0);
    int RxCount = 0;
    int LinePos = 0;
    int LastMatchPos = -1;

    bool run(const QByteArray& bytes) {
        bool completed = false;
        const int expectedLength = int(strnlen(LineBuf.data(), LineBuf.size()));
        for (const char b : bytes) {
            RxBuf[size_t(RxCount)] = b;
            const bool successor = LinePos == 0 || RxCount == LastMatchPos + 1;
            if (successor && LinePos < expectedLength && b == LineBuf[size_t(LinePos)]) {
                ++LinePos;
                LastMatchPos = RxCount;
                if (LinePos == expectedLength) completed = true;
            } else {
                LinePos = 0;
                LastMatchPos = -1;
            }
            if (++RxCount > ReplyMatcher::Window - 1) RxCount = 0;
        }
        return completed;
    }
    void waitString(const char* text) {
        const size_t length = strnlen(text, LineBuf.size() - 1);
        std::memcpy(LineBuf.data(), text, length);
        LineBuf[length] = '\0';
        LinePos = 0;
        LastMatchPos = -1;
    }
};

void checkAgainstModel(const ReplyMatcher& m, const ModelMatcher& model) {
    FUZZ_CHECK(m.position() >= 0 && m.position() < ReplyMatcher::Window);
    FUZZ_CHECK(m.position() == model.RxCount);
    FUZZ_CHECK(m.matched() >= 0 && m.matched() <= ReplyMatcher::AwaitedMax);
    FUZZ_CHECK(m.matched() == model.LinePos);
    FUZZ_CHECK(m.awaited() == QByteArray(model.LineBuf.data()));
    FUZZ_CHECK(std::memcmp(m.data(), model.RxBuf.data(), model.RxBuf.size()) == 0);
    // Received bytes never reach past the window, so the text ends at the latest there.
    FUZZ_CHECK(m.data()[ReplyMatcher::Window] == '\0');
    FUZZ_CHECK(m.text().size() == strnlen(m.data(), size_t(ReplyMatcher::BlockBytes)));
    FUZZ_CHECK(m.text().size() <= size_t(ReplyMatcher::Window));
}

void fuzzMatcher(fuzz::Input& in) {
    ReplyMatcher m;
    ModelMatcher model;
    bool seen = false;  // completed since the last awaited text was set
    const QByteArray first = in.text();  // a C string, as the scripts hand it over
    m.await(first.constData());
    model.waitString(first.constData());
    checkAgainstModel(m, model);
    while (!in.empty()) {
        const uint8_t op = in.byte() % 8;
        switch (op) {
        case 0:
        case 1: {
            const QByteArray burst = in.text();
            if (op == 0) model.RxCount = 0;
            const bool completed = op == 0 ? m.takeLogged(burst.constData(), int(burst.size()))
                                           : m.takeQuiet(burst.constData(), int(burst.size()));
            FUZZ_CHECK(completed == model.run(burst));
            seen = seen || completed;
            // A completion needs the whole awaited text in this one delivery, or a match
            // carried into it.
            if (completed) FUZZ_CHECK(!m.awaited().isEmpty());
            break;
        }
        case 2:
            m.clearLeading();
            std::fill_n(model.RxBuf.begin(), ReplyMatcher::LeadingBytes, '\0');
            break;
        case 3:
            m.clearBlock();
            std::fill(model.RxBuf.begin(), model.RxBuf.end(), '\0');
            break;
        case 4:
            m.awaitNothing();
            model.LineBuf[0] = '\0';
            break;
        case 5: {
            const QByteArray text = in.text();
            m.await(text.constData());
            model.waitString(text.constData());
            seen = false;
            break;
        }
        case 6: {
            // A console line: at most 80 characters, no zero byte.
            QByteArray line = in.text().left(80);
            line.truncate(qsizetype(strnlen(line.constData(), size_t(line.size()))));
            m.overlayFront(line);
            std::memcpy(model.RxBuf.data(), line.constData(), size_t(line.size()));
            model.RxBuf[size_t(line.size())] = '\0';
            break;
        }
        default:
            if (in.byte() % 2 == 0) {
                const int position = (in.byte() << 8 | in.byte()) % (ReplyMatcher::Window + 100);
                m.setPosition(position);
                model.RxCount = position < ReplyMatcher::Window ? position : 0;
            } else {
                m.reset();
                model = ModelMatcher();
                seen = false;
            }
            break;
        }
        FUZZ_CHECK(m.complete() == seen);
        checkAgainstModel(m, model);
    }
}

class QuietObserver : public SessionObserver {
public:
    void statusShown(const StatusEvent&) override {}
    void boxShown(const SessionBox&) override {}
    void programBox(platform::BoxKind, const std::vector<i18n::Message>&) override {}
    void valueRefusedBox(const settings::Refusal&) override {}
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t mode = in.byte() % 4;

    if (mode == 0) {
        fuzzMatcher(in);
        return 0;
    }

    platform::VirtualPlatform vp;
    QuietObserver observer;
    TaSession session(vp, observer);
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
        session.setUpgradeFile(firmwareFile());
        session.Upgrade(1);
        break;
    default: session.WriteSettings(1, [&observer] { return observer.toWrite; }); break;
    }
    // A probe and a read-back take about 15 s, an upgrade about a minute if every step
    // waits out its watchdog.
    const bool ended = vp.runUntil([&] { return session.job() == Job::Idle; }, 10 * 60 * 1000);
    FUZZ_CHECK(ended);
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
