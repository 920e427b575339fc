#pragma once
// Standard input read as it comes, for the automation channel: each chunk read is handed
// to the receiver on the thread of `context`, until the end of input.
//   POSIX    a socket notifier on descriptor 0 -> one read per wake-up
//   Windows  a reader thread blocked in ReadFile -> each chunk posted to the context's
//            thread (Windows has no notifier for a pipe or a console)

#include <QByteArray>
#include <QObject>

#include <functional>

namespace platform {

// Starts reading; nothing is handed over once `context` is gone or the input has ended.
void watchStandardInput(QObject* context, std::function<void(const QByteArray& chunk)> receive);

}  // namespace platform
