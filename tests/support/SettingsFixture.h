#pragma once
// A window ready for settings tests: started with AUTOOFF (the scan ends at once, no
// read-back), the port box naming the port of a scripted device, and helpers to fill the
// page, press OK and wait for the write to end.

// The TA model's header is read before any Qt header (through WindowFixture.h): it has a
// member named like one of Qt's keyword macros.
#include "support/WindowFixture.h"

#include "support/ScriptedDevice.h"
#include "support/SerialPrinters.h"

#include <QByteArrayList>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The values a test puts on the TA SETTING page and its POTS group.
struct PageValues {
    int country = 0;            // entry of CountryType; -1: none selected
    QString spid1, spid2;
    int dialIndex = 0;          // entry of DialS, used when dialText is empty
    QString dialText;           // typed into DialS instead of choosing an entry
    int codec = 0;              // 0 A-Law, 1 u-Law
    int callType = 0;           // 0 Speech, 1 3.1K Audio
    std::array<QString, 4> msn, sad;
};

class SettingsFixture : public WindowFixture {
protected:
    static constexpr int Com = 3;
    static constexpr qint64 WriteLimitMs = 30000;  // twelve steps of at most about 1 s

    // A scripted TA on COM3 that answers "OK" to every command unless told otherwise.
    ScriptedDevice& attachScripted() {
        device = std::make_shared<ScriptedDevice>();
        device->setDefaultReply("\r\nOK\r\n", ReplyDelayMs);
        vp.attach(Com, device);
        return *device;
    }

    // The window after a scan that ended at once, its port box naming COM3.
    TForm1& startIdle() {
        TForm1& f = start({QStringLiteral("AUTOOFF")});
        vp.advance(500);
        f.ComPort->setText(QStringLiteral("COM%1").arg(Com));
        return f;
    }

    void fillPage(const PageValues& v) {
        TForm1& f = *form;
        f.CountryType->setItemIndex(v.country);
        f.SPID1->setText(v.spid1);
        f.SPID2->setText(v.spid2);
        if (v.dialText.isEmpty())
            f.DialS->setItemIndex(v.dialIndex);
        else
            f.DialS->setText(v.dialText);
        f.CodeC->setItemIndex(v.codec);
        f.CallC->setItemIndex(v.callType);
        platform::EditBox* const msn[] = {f.MSN1, f.MSN2, f.MSN3, f.MSN4};
        platform::EditBox* const sad[] = {f.SAD1, f.SAD2, f.SAD3, f.SAD4};
        for (int i = 0; i < 4; ++i) {
            msn[i]->setText(v.msn[size_t(i)]);
            sad[i]->setText(v.sad[size_t(i)]);
        }
    }

    // The write has ended, however: the session is idle again. Call it once a write runs.
    bool writeOver() const { return form->Session.job() == Job::Idle; }

    // Presses the page's OK and runs until the write is over.
    void pressOkAndRun() {
        form->Button3->click();
        ASSERT_EQ(form->Session.job(), Job::SettingsWrite) << "the write did not start";
        runUntil([this] { return writeOver(); }, WriteLimitMs);
    }

    // A condition for runUntil: a read-back has run (after the scan found the TA) and the
    // session is idle again, the page filled and the port closed.
    std::function<bool()> readBackOver() const {
        return [this, seen = false]() mutable {
            seen = seen || form->Session.job() == Job::ReadBack;
            return seen && form->Session.job() == Job::Idle;
        };
    }

    // The settings commands the device received (lines sent before the write left out),
    // as plain strings so that a failing comparison prints them.
    std::vector<std::string> writeLines() const {
        std::vector<std::string> out;
        for (const QByteArray& line : device->lines())
            if (line.startsWith("ATP=") || !out.empty()) out.push_back(line.toStdString());
        return out;
    }

    static constexpr qint64 ReplyDelayMs = 10;
    std::shared_ptr<ScriptedDevice> device;
};
