#pragma once
// Test helpers of the upgrade subsystem.
//
// UpgradeFixture: a window on the recording backend (UpgradeProbePlatform.h), with the helpers of VirtualTimeFixture, plus
// files in a temporary folder and a start without the port scan.

// Read first: it puts the TA model's header before any Qt header.
#include "support/VirtualTimeFixture.h"

#include "model/Firmware.h"
#include "platform/VirtualPlatform.h"
#include "support/ScriptedDevice.h"
#include "support/UpgradeProbePlatform.h"
#include "ui/TForm1.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class UpgradeFixture : public VirtualTimeFixture<UpgradeProbePlatform> {
public:
    // The window may still hold a file of dir open: it goes before the folder does.
    ~UpgradeFixture() override { form.reset(); }

protected:
    using Base = VirtualTimeFixture<UpgradeProbePlatform>;
    static constexpr int TaCom = 3;

    // attachTa(com, options) stays callable next to the short form for the TA's own port.
    using Base::attachTa;
    std::shared_ptr<TaDevice> attachTa(sim::TaOptions options = {}) { return attachTa(TaCom, std::move(options)); }

    std::shared_ptr<ScriptedDevice> attachScripted() {
        auto device = std::make_shared<ScriptedDevice>();
        vp.attach(TaCom, device);
        return device;
    }

    // The window without its port scan, the TA's port in the port box and the upgrade
    // file in Edit1: as after a detection that found the TA on COM3.
    TForm1& startIdle(const QString& upgradeFile, const QStringList& args = {}) {
        start(args);
        // The scan that starts with the window ends here, as if it had found the TA.
        form->Session.Close();
        form->ComPort->setText(QStringLiteral("COM%1").arg(TaCom));
        form->Edit1->setText(upgradeFile);
        return *form;
    }

    // A file of the given bytes in the test's own folder; its full path.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            ADD_FAILURE() << "cannot write " << path.toStdString();
            return path;
        }
        return path;
    }

    // A valid S-record firmware whose S0 header carries the version.
    QString writeFirmware(const QString& name, int lines, const std::string& version) {
        sim::FirmwareLayout layout;
        layout.lines = lines;
        layout.version = version;
        return writeFile(name, QByteArray::fromStdString(sim::generateFirmware(layout)));
    }

    // A scripted TA that goes through a whole upgrade run of the Upgrade button's script
    // (ATUPG, Y, SEND3, N, AT, ATI0, ATH3, ATZ) of the firmware FirmwareText, and then
    // reports NewVersion.
    static constexpr char FirmwareText[] = "S1-A\r\nS1-B\r\nS9-END\r\n";
    static constexpr char NewVersion[] = "ISDN TA V9.99";
    static void scriptWholeUpgrade(ScriptedDevice& ta) {
        const auto okTo = [](const QByteArray& command) { return command + "\r\r\nOK\r\n"; };
        ta.on("ATUPG\r",
              "ATUPG\r\r\nISDN TA upgrade procedure starts:\r\nErase flash and load new driver (Y/N)?\r\n", 10);
        ta.on("Y\r", "Y\r\r\nErasing flash ...\r\n", 10);
        ta.on("Y\r", "Erase done, send the file now\r\n", 1500);
        ta.on("S9-END\r", "\r\nDownload complete, 3 lines, 0 errors. Reset now <Y/N>?\r\n", 10);
        ta.on("N\r", "N\r\r\nRestarting ...\r\n", 10);
        ta.on("AT\r", okTo("AT"), 10);
        ta.on("ATI0\r", "ATI0\r\r\n" + QByteArray(NewVersion) + "\r\n\r\nOK\r\n", 10);
        ta.on("ATH3\r", okTo("ATH3"), 10);
        ta.on("ATZ\r", okTo("ATZ"), 10);
    }

    // The lines of a file as Send2File puts them on the line, each with its CR.
    static QByteArray linesWithCr(const QByteArray& crlfText) {
        QByteArray out = crlfText;
        out.replace("\r\n", "\r");
        return out;
    }

    QTemporaryDir dir;
};
