#include "platform/Platform.h"

namespace platform {

void Platform::dispatch(const std::function<void()>& handler) {
    // The application's top-level error handler: no exception crosses the event loop.
    try {
        handler();
    } catch (const std::exception& e) {
        showMessage(BoxKind::Error, QString::fromUtf8(e.what()));
    } catch (...) {
        showMessage(BoxKind::Error, QStringLiteral("Unknown error"));
    }
}

}  // namespace platform
