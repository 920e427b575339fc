#pragma once
// A serial device that would not open: whether another program holds it, and who.
//
//   PortJob's failed open --> heldByAnotherProgram --> describePortHolder / portHolderHint
//   a local open --> lockHolder: a live process's lock file keeps the device unopened
//     PortHolderPosix.cpp    refused although this user may read and write it; the holder
//                            from its UUCP lock file (LCK..<name> in the lock directories,
//                            naming a live process: ASCII as minicom, lockdev and Qt write
//                            it, or a binary int as old UUCP did), else from the process
//                            list (/proc/<pid>/fd, named by /proc/<pid>/comm; Linux's)
//     PortHolderWindows.cpp  a COM port the system lists that answers "access denied";
//                            Windows offers no simple way to name its holder
//
// This process itself is never named.

#include <QByteArray>
#include <QSerialPort>
#include <QString>
#include <QStringList>

namespace platform {

// Whether `device`, whose open just failed with `openError`, is held by another program.
bool heldByAnotherProgram(const QString& device, QSerialPort::SerialPortError openError);

// "held by ModemManager (pid 812)" ("held by minicom (pid 5), screen (pid 9)" for more than
// one), or empty when the system does not tell.
QString describePortHolder(const QString& device);

// Before an open: the holder a lock file of the device names, when it is a live process
// other than this one ("held by minicom (pid 5)"), in any of the usual formats; empty
// when there is no such lock (Windows keeps none). Such a device is not opened: Qt's own
// open takes a lock that holds a PID alone (lockdev's form) for stale and removes it.
QString lockHolder(const QString& device);

// A port's open failure with its holder added: "<failure>; held by ... (pid N)". Empty
// stays empty (the port opened) and is never looked into.
QString withPortHolder(const QString& openFailure, const QString& device);

// What the user can do about a port another program holds.
QString portHolderHint();
// What to add to the hint for a TA that did not answer, about a program of the system that
// may be probing the port meanwhile ("; if ModemManager runs, ..."); empty where none is known.
QString portProberHint();

// ---- POSIX only (PortHolderPosix.cpp): the places looked at, given by the tests

// describePortHolder with the lock directories, in order, and the root of the process list.
QString describePortHolder(const QString& device, const QStringList& lockDirs,
                           const QString& procDir = QStringLiteral("/proc"));
// lockHolder with the lock directories, in order.
QString lockHolder(const QString& device, const QStringList& lockDirs, const QString& procDir = QStringLiteral("/proc"));
// Where lock files are kept: /var/lock, /run/lock and the older places, then the temporary
// directory (where Qt puts its lock when none of them may be written).
QStringList defaultLockDirs();
// The names a lock file of the device may have: "LCK..ttyS0" (the device's file name) and
// Qt's "LCK..pts_3" (the path below /dev, "/" as "_"), for the path as given and with its
// links resolved.
QStringList lockFileNames(const QString& device);
// The process a lock file names; 0 when it names none.
qint64 lockFilePid(const QByteArray& content);

}  // namespace platform
