#pragma once
// Who holds a serial device that would not open, where the system tells:
//   1. its UUCP lock file, LCK..<name> in the lock directories, naming a live process
//      (ASCII as minicom, lockdev and Qt write it, or a binary int as old UUCP did);
//   2. else the process list: the processes with a descriptor open on the device
//      (/proc/<pid>/fd), named by /proc/<pid>/comm.
// This process itself is never named. POSIX; the process list is Linux's.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace cli {

// "held by ModemManager (pid 812)" ("held by minicom (pid 5), screen (pid 9)" for more than
// one), or empty when the system does not tell.
QString describePortHolder(const QString& device);
// The same with the places to look given (tests): the lock directories, in order, and the
// root of the process list.
QString describePortHolder(const QString& device, const QStringList& lockDirs,
                           const QString& procDir = QStringLiteral("/proc"));

// Where lock files are kept: /var/lock, /run/lock and the older places, then the temporary
// directory (where Qt puts its lock when none of them may be written).
QStringList defaultLockDirs();
// The names a lock file of the device may have: "LCK..ttyS0" (the device's file name) and
// Qt's "LCK..pts_3" (the path below /dev, "/" as "_"), for the path as given and with its
// links resolved.
QStringList lockFileNames(const QString& device);
// The process a lock file names; 0 when it names none.
qint64 lockFilePid(const QByteArray& content);

// A port's open failure with its holder added: "<failure>; held by ... (pid N)". Empty
// stays empty (the port opened) and is never looked into.
QString withPortHolder(const QString& openFailure, const QString& device);

}  // namespace cli
