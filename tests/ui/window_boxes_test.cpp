// Every message box the window raises, held open as a technician reading it holds it: the
// box's modal loop runs the timers and deliveries meanwhile, as the real one does. Each
// path is one row: it opens exactly one box; while the box is open nothing more goes to
// the TA, no second box opens and the session moves no step; and the window ends where it
// ends when the box is answered at once. A box that refuses a click while another job
// runs leaves that job running behind it, and only that job's own bytes follow.

// The TA model's header is read before any Qt header (through WindowFixture.h).
#include "support/WindowFixture.h"

#include "model/Firmware.h"
#include "support/ReadBackReplies.h"
#include "support/ScriptedDevice.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int TaCom = 1;
constexpr qint64 HoldMs = 30000;     // a box read for half a minute
constexpr qint64 SpanMs = 150000;    // every row's whole story, box held or not
constexpr qint64 StartLimitMs = 30000;

std::string text(const QString& s) { return s.toStdString(); }

// The backend with what the session is at noted as each box opens and as it is answered.
class HeldBoxPlatform : public platform::VirtualPlatform {
public:
    std::function<std::string()> sessionAt;
    struct Around {
        std::string atOpen, atClose;
    };
    std::vector<Around> around;

    void showMessage(platform::BoxKind kind, const QString& message) override {
        const std::string atOpen = sessionAt ? sessionAt() : std::string();
        VirtualPlatform::showMessage(kind, message);
        around.push_back({atOpen, sessionAt ? sessionAt() : std::string()});
    }
};

// One window on its own backend, so that a row runs twice side by side.
struct World {
    HeldBoxPlatform vp;
    std::unique_ptr<TForm1> form;
    std::shared_ptr<TaDevice> ta;
    std::shared_ptr<ScriptedDevice> scripted;
    QTemporaryDir dir;

    TForm1& start(const QStringList& args = {}) {
        form = std::make_unique<TForm1>(vp, args);
        vp.sessionAt = [this] {
            return std::string(jobName(form->Session.job())) + " " + stepName(form->Session.step());
        };
        return *form;
    }
    // The start scan has found the TA on COM1 and read its settings.
    void startFound(const QStringList& args = {}) {
        start(args);
        ASSERT_TRUE(vp.runUntil([this] { return scanOver(); }, StartLimitMs)) << "the start scan did not end";
    }
    bool scanOver() const {
        return vp.statusTexts().contains(slotText(*form, StatusMoment::SelectPortFile)) &&
               form->Session.job() == Job::Idle;
    }
    void attachTa(sim::TaOptions options = {}) {
        ta = std::make_shared<TaDevice>(std::move(options));
        vp.attach(TaCom, ta);
    }
    QString firmware(int lines) {
        sim::FirmwareLayout layout;
        layout.lines = lines;
        layout.version = "ISDN TA KPX7710 V2.30";
        return file(QStringLiteral("fw.s37"), QByteArray::fromStdString(sim::generateFirmware(layout)));
    }
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) ADD_FAILURE() << "cannot write " << text(path);
        return path;
    }
    // Runs until the TA model has been sent this text.
    void runUntilSent(const QByteArray& sent) {
        ASSERT_TRUE(vp.runUntil([&] { return ta->received().contains(sent); }, StartLimitMs)) << "never sent: " << sent.toStdString();
    }
};

// Where a row's story ends, as the user and the TA would find it.
struct EndState {
    std::string session;
    std::vector<bool> portsOpen;
    std::vector<QByteArray> written;
    QStringList statuses;
    QStringList boxes;
    QString oldVersion, newVersion, comPort, spid1;
    int country = -2;
    bool noticeShown = false;
    QStringList console;
    bool operator==(const EndState&) const = default;
};

void PrintTo(const EndState& s, std::ostream* os) {
    *os << s.session << "; statuses: " << text(s.statuses.join(QStringLiteral(" | "))) << "; boxes: "
        << text(s.boxes.join(QStringLiteral(" | "))) << "; written:";
    for (const QByteArray& w : s.written) *os << " [" << w.size() << " bytes]";
}

EndState endOf(World& w) {
    EndState s;
    s.session = w.vp.sessionAt();
    for (int com = 1; com <= 8; ++com) {
        s.portsOpen.push_back(w.vp.isPortOpen(com));
        s.written.push_back(w.vp.written(com));
    }
    // The rows' files lie in each world's own folder.
    const auto sameFolder = [&](QString t) { return t.replace(w.dir.path(), QStringLiteral("<dir>")); };
    for (const QString& status : w.vp.statusTexts()) s.statuses << sameFolder(status);
    for (const platform::RecordedBox& box : w.vp.boxes()) s.boxes << sameFolder(box.text);
    s.oldVersion = w.form->Panel7->text();
    s.newVersion = w.form->Panel9->text();
    s.comPort = w.form->ComPort->Text();
    s.spid1 = w.form->SPID1->text();
    s.country = w.form->CountryType->ItemIndex();
    s.noticeShown = !w.form->Button4->isHidden();
    s.console = w.form->Memo1->Lines();
    return s;
}

struct BoxPath {
    const char* name;
    // Before the box can come: the devices, the window's start, the page.
    std::function<void(World&)> before;
    // What raises the box (nothing: it comes of what `before` set going).
    std::function<void(World&)> raise;
    // The box's text in the window's language.
    std::function<QString(const TForm1&)> box;
    // The box refuses a click while another job runs, which goes on behind it.
    bool jobGoesOn = false;
};

void PrintTo(const BoxPath& p, std::ostream* os) { *os << p.name; }

QString slotBox(const TForm1& f, BoxMessage message) { return slotText(f, message); }

void clickSettingsOk(World& w) { w.form->Button3->click(); }

std::vector<BoxPath> boxPaths() {
    const auto refusing = [](std::vector<std::string> commands) {
        return [commands](World& w) {
            w.attachTa(taOptions([&](sim::TaOptions& o) { o.refuse = commands; }));
            w.startFound();
        };
    };
    const auto ignoring = [](std::vector<std::string> commands) {
        return [commands](World& w) {
            w.attachTa(taOptions([&](sim::TaOptions& o) { o.ignore = commands; }));
            w.startFound();
        };
    };
    const auto found = [](World& w) {
        w.attachTa();
        w.startFound();
    };
    const auto upgrade = [](World& w) {
        w.form->Edit1->setText(w.firmware(20));
        w.form->UPGRADE->click();
    };
    const auto detectError = [](const TForm1& f) { return slotBox(f, BoxMessage::DetectError); };
    const auto modemError = [](const TForm1& f) { return slotBox(f, BoxMessage::ModemError); };

    return {
        // ---- detection
        {"ScanFindsNoTa", [](World& w) { w.start(); }, nullptr, detectError},
        {"AutooffStart",
         [](World& w) {
             w.attachTa();
             w.start({QStringLiteral("AUTOOFF")});
         },
         nullptr, detectError},
        {"ReadBackLineLost",
         [](World& w) {
             w.attachTa();
             w.start();
             ASSERT_TRUE(w.vp.runUntil([&] { return w.ta->received().contains("ATSPID1?"); }, StartLimitMs));
         },
         [](World& w) { w.vp.hangUp(TaCom); }, detectError},
        {"ReadBackValueDoesNotConvert",
         [](World& w) {
             w.scripted = std::make_shared<ScriptedDevice>();
             readback::answerAsTa(*w.scripted, {{"ATSTBY?", "STBY=abc"}}, true, 10);
             w.vp.attach(TaCom, w.scripted);
             w.start();
         },
         nullptr, [](const TForm1&) { return QStringLiteral("'abc' is not a valid integer value"); }},
        // ---- the settings write
        {"WriteFirstCommandRefused", refusing({"ATP="}), clickSettingsOk, modemError},
        {"WriteFirstCommandUnanswered", ignoring({"ATP="}), clickSettingsOk, modemError},
        {"WriteLineLost",
         found,
         [](World& w) {
             clickSettingsOk(w);
             w.runUntilSent("ATSTBY=");
             w.vp.hangUp(TaCom);
         },
         modemError},
        {"WriteStoreRefused", refusing({"AT&W"}), clickSettingsOk,
         [](const TForm1& f) { return slotBox(f, BoxMessage::ModemError) + QStringLiteral("\rAT&W0&W1"); }},
        {"WriteSettingRefused", refusing({"ATCODEC="}), clickSettingsOk,
         [](const TForm1& f) { return slotBox(f, BoxMessage::ModemError) + QStringLiteral("\rATCODEC=0"); }},
        {"WriteValueGrownTooLong",
         found,
         [](World& w) {
             clickSettingsOk(w);
             w.runUntilSent("ATSPID0=");
             w.form->SPID2->setMaxLength(32767);
             w.form->SPID2->setText(QString(72, QLatin1Char('7')));
         },
         [](const TForm1&) {
             return QStringLiteral("The SPID2 value is too long to send: a setting command holds at most 79 "
                                   "characters.\rThe settings were not written.");
         }},
        {"WriteValueRefusedBeforeSending",
         found,
         [](World& w) {
             w.form->SPID1->setText(QString::fromUtf8("\xEF\xBC\x91"));  // a full-width digit one
             clickSettingsOk(w);
         },
         nullptr},
        {"WriteWhileTheReadBackHoldsThePort",
         [](World& w) {
             w.attachTa();
             w.start();
             ASSERT_TRUE(w.vp.runUntil([&] { return w.form->Session.job() == Job::ReadBack; }, StartLimitMs));
         },
         clickSettingsOk, modemError, true},
        {"WritePortDoesNotOpen", found,
         [](World& w) {
             w.vp.setUnopenable(TaCom, true);
             clickSettingsOk(w);
         },
         modemError},
        {"WriteDuringAnUpgrade", found,
         [upgrade](World& w) {
             upgrade(w);
             clickSettingsOk(w);
         },
         modemError, true},
        // ---- the upgrade run
        {"UpgradeNotAnnounced",
         [](World& w) {
             w.scripted = std::make_shared<ScriptedDevice>();
             readback::answerAsTa(*w.scripted, {}, true, 10);
             w.scripted->on("ATUPG\r", "ATUPG\r\r\nload new driver (Y/N)?\r\n", 10);
             w.vp.attach(TaCom, w.scripted);
             w.startFound();
         },
         upgrade, detectError},
        {"UpgradeFileRefused", found,
         [](World& w) {
             w.form->Edit1->setText(w.file(QStringLiteral("long.s37"), QByteArray(250, 'S') + "\r\n"));
             w.form->UPGRADE->click();
         },
         nullptr},
        {"UpgradePortBoxWithoutNumber", found,
         [upgrade](World& w) {
             w.form->ComPort->setText(QStringLiteral("COMx"));
             upgrade(w);
         },
         [](const TForm1&) { return QStringLiteral("'x' is not a valid integer value"); }},
        // ---- start-up
        {"StartupTypeNotANumber",
         [](World& w) {
             w.attachTa();
             w.start({QStringLiteral("TYPE=x")});
         },
         nullptr, [](const TForm1&) { return QStringLiteral("'x' is not a valid integer value"); }, true},
    };
}

// The row's story, its boxes held open for holdMs; the span of virtual time is the same
// whatever the hold, so the two ends can be compared.
void tell(const BoxPath& path, World& w, qint64 holdMs) {
    const qint64 spanEnd = SpanMs;
    if (path.raise) {
        path.before(w);
        w.vp.holdBoxesOpen(holdMs);
        ASSERT_TRUE(w.vp.boxes().empty()) << "a box before the one the row raises";
        path.raise(w);
    } else {
        w.vp.holdBoxesOpen(holdMs);
        path.before(w);
    }
    w.vp.advance(spanEnd - w.vp.nowMs());
}

class HeldBoxTest : public ::testing::TestWithParam<BoxPath> {};

TEST_P(HeldBoxTest, OneBoxNothingSentWhileItIsOpenAndTheSameEnd) {
    const BoxPath& path = GetParam();
    World held;
    ASSERT_NO_FATAL_FAILURE(tell(path, held, HoldMs));
    World answered;
    ASSERT_NO_FATAL_FAILURE(tell(path, answered, 0));

    const std::vector<platform::RecordedBox>& boxes = held.vp.boxes();
    ASSERT_EQ(boxes.size(), 1u) << "boxes: " << text(endOf(held).boxes.join(QStringLiteral(" | ")));
    const platform::RecordedBox& box = boxes[0];
    if (path.box) {
        EXPECT_EQ(text(box.text), text(path.box(*held.form)));
    }
    EXPECT_GE(box.closedAtMs - box.atMs, HoldMs) << "the box was not held open";

    if (!path.jobGoesOn) {
        EXPECT_EQ(box.writtenWhileOpen, 0) << "sent while the box was open";
        EXPECT_EQ(held.vp.writtenTotal(), box.writtenBefore) << "sent after the box";
        ASSERT_EQ(held.vp.around.size(), 1u);
        EXPECT_EQ(held.vp.around[0].atClose, held.vp.around[0].atOpen) << "the session stepped on behind the box";
        EXPECT_EQ(held.vp.around[0].atOpen.rfind(std::string(jobName(Job::Idle)) + " ", 0), 0u) << "the box opened before its job ended: "
                                                                  << held.vp.around[0].atOpen;
    }
    EXPECT_EQ(endOf(held), endOf(answered));
}

INSTANTIATE_TEST_SUITE_P(EveryBox, HeldBoxTest, ::testing::ValuesIn(boxPaths()),
                         [](const auto& info) { return std::string(info.param.name); });

// The window ends when it is closed after a box that was held open.
TEST(HeldBox, TheWindowClosesAfterTheBoxIsAnswered) {
    World w;
    w.attachTa(taOptions([](sim::TaOptions& o) { o.refuse = {"ATP="}; }));
    ASSERT_NO_FATAL_FAILURE(w.startFound());
    w.vp.holdBoxesOpen(HoldMs);
    clickSettingsOk(w);
    w.vp.advance(HoldMs + 5000);
    ASSERT_EQ(w.vp.boxes().size(), 1u);
    w.form->Cancel->click();
    EXPECT_EQ(w.form->Session.job(), Job::Idle);
    for (int com = 1; com <= 8; ++com) EXPECT_FALSE(w.vp.isPortOpen(com)) << com;
    EXPECT_FALSE(w.form->isVisible());
}

}  // namespace
