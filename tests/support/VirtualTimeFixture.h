#pragma once
// A window on a virtual backend: real widgets (offscreen), virtual time, simulated devices
// on COM ports. The backend is a parameter so that a test can put a recording subclass of
// VirtualPlatform under the window and keep the same helpers.

// The TA model's header is read before any Qt header: it has a member named like one of
// Qt's keyword macros.
#include "TaDevice.h"
#include "platform/VirtualPlatform.h"
#include "ui/TForm1.h"
#include "wording/SessionWords.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <type_traits>

// The text of a status slot, without values, in the language the window words its status
// line and the session's boxes in now.
inline QString slotText(const TForm1& form, StatusMoment moment) {
    return QString::fromUtf8(form.StatusLanguage().status.*wording::slotOf(moment));
}
inline QString slotText(const TForm1& form, BoxMessage message) {
    return QString::fromUtf8(form.StatusLanguage().status.*wording::slotOf(message));
}

template <class Platform = platform::VirtualPlatform>
class VirtualTimeFixture : public ::testing::Test {
    static_assert(std::is_base_of_v<platform::VirtualPlatform, Platform>,
                  "the helpers drive virtual time and attach devices");

protected:
    // Attaches the TA model to a COM port; returns it for inspection.
    std::shared_ptr<TaDevice> attachTa(int com, sim::TaOptions options = {}) {
        auto device = std::make_shared<TaDevice>(std::move(options));
        vp.attach(com, device);
        return device;
    }

    // Creates the window with the given arguments (the program's own path left out).
    TForm1& start(const QStringList& args = {}) {
        form = std::make_unique<TForm1>(vp, args);
        return *form;
    }

    // Runs virtual time until the condition holds; fails the test when limitMs pass first.
    void runUntil(const std::function<bool()>& condition, qint64 limitMs) {
        ASSERT_TRUE(vp.runUntil(condition, limitMs)) << "condition not reached within " << limitMs << " ms";
    }

    bool boxShown(const QString& text) const {
        for (const auto& box : vp.boxes())
            if (box.text == text) return true;
        return false;
    }

    // The window is declared after its backend, so it goes first.
    Platform vp;
    std::unique_ptr<TForm1> form;
};
