// The window keeps the machine awake from the start of an upgrade run to its end, whether
// the run succeeds or fails (virtual time, a scripted TA). The process's inhibitor behind
// it is tests/platform/sleep_inhibit_test.cpp.

#include "support/VirtualTimeFixture.h"

#include "support/ScriptedDevice.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace platform;

// The virtual backend, noting every change of the stay-awake state with the job then.
class AwakePlatform : public VirtualPlatform {
public:
    struct Change {
        bool on;
        qint64 atMs;
    };
    void stayAwake(bool on) override {
        if (on != on_) changes.push_back({on, nowMs()});
        on_ = on;
    }
    bool on() const { return on_; }
    std::vector<Change> changes;

private:
    bool on_ = false;
};

class WindowAwakeTest : public VirtualTimeFixture<AwakePlatform> {
protected:
    static constexpr int TaCom = 3;

    ~WindowAwakeTest() override { form.reset(); }

    std::shared_ptr<ScriptedDevice> attachScripted() {
        auto device = std::make_shared<ScriptedDevice>();
        vp.attach(TaCom, device);
        return device;
    }

    // The window idle after a detection that found the TA on COM3, the file in Edit1.
    void startIdle(const QByteArray& firmware) {
        const QString path = dir.filePath(QStringLiteral("fw.s37"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(firmware);
        file.close();
        start();
        form->Session.Close();
        form->ComPort->setText(QStringLiteral("COM%1").arg(TaCom));
        form->Edit1->setText(path);
    }

    // Clicks Upgrade, does what the test does then, and runs until the run is over;
    // whether the state was on at every step of the run.
    bool runUpgrade(const std::function<void()>& afterClick) {
        bool onThroughout = true;
        form->UPGRADE->click();
        EXPECT_EQ(form->Session.job(), Job::UpgradeRun);
        onThroughout &= vp.on();
        afterClick();
        // Looked at after every event of the run, up to the one that ends it.
        EXPECT_TRUE(vp.runUntil(
            [&] {
                const bool running = form->Session.job() == Job::UpgradeRun;
                if (running) onThroughout &= vp.on();
                return !running;
            },
            120000));
        return onThroughout;
    }

    QTemporaryDir dir;
};

const QByteArray FirmwareText = "S1-A\r\nS1-B\r\nS9-END\r\n";

// On at the click that starts the run, off when it ends: a whole run, a TA that never
// answers ATUPG (the watchdog ends it), a file gone by its transfer step (an error ends it).
TEST_F(WindowAwakeTest, TheMachineStaysAwakeFromTheRunsStartToItsEndHoweverItEnds) {
    struct Case {
        const char* name;
        bool answers;
        bool fileGone;
        bool succeeds;
    };
    const Case cases[] = {
        {"whole run", true, false, true},
        {"no answer", false, false, false},
        {"file gone", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ta = attachScripted();
        if (c.answers) {
            ta->on("ATUPG\r", "ATUPG\r\r\nISDN TA upgrade procedure starts:\r\nErase flash and load new driver (Y/N)?\r\n", 10);
            ta->on("Y\r", "Y\r\r\nErasing flash ...\r\n", 10);
            ta->on("Y\r", "Erase done, send the file now\r\n", 1500);
            ta->on("S9-END\r", "\r\nDownload complete, 3 lines, 0 errors. Reset now <Y/N>?\r\n", 10);
            ta->on("N\r", "N\r\r\nRestarting ...\r\n", 10);
            for (const QByteArray& command : QByteArrayList{"AT", "ATH3", "ATZ"})
                ta->on(command + "\r", command + "\r\r\nOK\r\n", 10);
            ta->on("ATI0\r", "ATI0\r\r\nISDN TA V9.99\r\n\r\nOK\r\n", 10);
        }
        startIdle(FirmwareText);
        vp.changes.clear();
        const qint64 click = vp.nowMs();
        EXPECT_TRUE(runUpgrade([&] {
            if (c.fileGone) QFile::remove(form->Edit1->text());
        }));
        EXPECT_EQ(form->Panel14->text() == slotText(*form, StatusMoment::UpgradeDone), c.succeeds);
        EXPECT_EQ(vp.boxes().empty(), !c.fileGone);
        ASSERT_EQ(vp.changes.size(), 2u);
        EXPECT_TRUE(vp.changes[0].on);
        EXPECT_EQ(vp.changes[0].atMs, click);
        EXPECT_FALSE(vp.changes[1].on);
        EXPECT_FALSE(vp.on());
        form.reset();
        vp.detach(TaCom);
    }
}

}  // namespace
