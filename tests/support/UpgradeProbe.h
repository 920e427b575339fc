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

    // The lines of a file as Send2File puts them on the line, each with its CR.
    static QByteArray linesWithCr(const QByteArray& crlfText) {
        QByteArray out = crlfText;
        out.replace("\r\n", "\r");
        return out;
    }

    bool anyRunnerTimerEnabled() const {
        return inside(form->Session).Timer1.enabled() || inside(form->Session).Timer2.enabled() || inside(form->Session).Timer3.enabled();
    }

    QTemporaryDir dir;
};
