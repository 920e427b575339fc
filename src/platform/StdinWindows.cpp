#include "platform/Stdin.h"

#include "platform/DetachedThread.h"

#include <QMetaObject>
#include <QPointer>

#include <windows.h>

#include <memory>

namespace platform {

void watchStandardInput(QObject* context, std::function<void(const QByteArray& chunk)> receive) {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == INVALID_HANDLE_VALUE || input == nullptr) return;
    // The reader never learns that the program ends: it is detached, blocked in ReadFile
    // until the process goes. Its chunks go through a guard that lives as long as the
    // process, so a post that comes after the context is gone finds nothing to call.
    auto* guard = new QObject;  // lives on the context's thread
    guard->moveToThread(context->thread());
    auto target = std::make_shared<QPointer<QObject>>(context);
    auto deliver = std::make_shared<std::function<void(const QByteArray&)>>(std::move(receive));
    runDetached([input, guard, target, deliver] {
        char chunk[4096];
        DWORD n = 0;
        while (::ReadFile(input, chunk, sizeof chunk, &n, nullptr) && n > 0) {
            QMetaObject::invokeMethod(
                guard, [target, deliver, bytes = QByteArray(chunk, int(n))] {
                    if (*target) (*deliver)(bytes);
                },
                Qt::QueuedConnection);
        }
    });
}

}  // namespace platform
