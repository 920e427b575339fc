// Who holds a serial device, as a POSIX system tells:
//   heldByAnotherProgram  refused (PermissionError: a lock or an exclusive open) although
//                         the file exists and this user may read and write it
//   describePortHolder    its UUCP lock file naming a live process -> else /proc/<pid>/fd
//                         pointing at the device -> the names from /proc/<pid>/comm

#include "serial/PortHolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A lock file holds a number and a few words; anything longer is no lock of a port.
constexpr qint64 MaxLockFileBytes = 256;
// Old UUCP wrote the PID as the machine's int.
constexpr qsizetype BinaryPidBytes = qsizetype(sizeof(std::int32_t));

bool isAlive(qint64 pid) { return ::kill(pid_t(pid), 0) == 0 || errno == EPERM; }

QString processName(qint64 pid, const QString& procDir) {
    QFile comm(QStringLiteral("%1/%2/comm").arg(procDir).arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(comm.read(MaxLockFileBytes)).trimmed();
}

QString holderText(const std::set<qint64>& pids, const QString& procDir) {
    QStringList holders;
    for (const qint64 pid : pids) {
        const QString name = processName(pid, procDir);
        holders << (name.isEmpty() ? QStringLiteral("process %1").arg(pid) : QStringLiteral("%1 (pid %2)").arg(name).arg(pid));
    }
    return holders.isEmpty() ? QString() : QStringLiteral("held by ") + holders.join(QStringLiteral(", "));
}

// One file, whether a character device (its device number) or anything else (its inode).
bool sameFile(const struct stat& a, const struct stat& b) {
    if (S_ISCHR(a.st_mode) || S_ISCHR(b.st_mode)) return S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isNumber(const char* name) {
    if (*name == '\0') return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9') return false;
    return true;
}

// The processes with a descriptor open on the file: /proc/<pid>/fd/<n> links to it.
std::set<qint64> openedBy(const struct stat& device, const QString& procDir) {
    std::set<qint64> pids;
    const QByteArray root = QFile::encodeName(procDir);
    DIR* processes = ::opendir(root.constData());
    if (!processes) return pids;
    while (const dirent* process = ::readdir(processes)) {
        if (!isNumber(process->d_name)) continue;
        const QByteArray fdDir = root + '/' + process->d_name + "/fd";
        DIR* fds = ::opendir(fdDir.constData());
        if (!fds) continue;  // gone meanwhile, or another user's
        while (const dirent* fd = ::readdir(fds)) {
            if (!isNumber(fd->d_name)) continue;
            struct stat target {};
            if (::stat((fdDir + '/' + fd->d_name).constData(), &target) == 0 && sameFile(target, device)) {
                pids.insert(QByteArray(process->d_name).toLongLong());
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(processes);
    return pids;
}

}  // namespace

QStringList defaultLockDirs() {
    QStringList dirs;
    std::set<QString> seen;  // /var/lock is mostly a link to /run/lock
    for (const QString& dir : {QStringLiteral("/var/lock"), QStringLiteral("/run/lock"), QStringLiteral("/var/spool/locks"),
                               QStringLiteral("/var/spool/uucp"), QStringLiteral("/etc/locks"), QDir::tempPath()}) {
        const QString real = QFileInfo(dir).canonicalFilePath();
        if (!real.isEmpty() && seen.insert(real).second) dirs << dir;
    }
    return dirs;
}

QStringList lockFileNames(const QString& device) {
    QStringList paths{device};
    const QString real = QFileInfo(device).canonicalFilePath();
    if (!real.isEmpty() && real != device) paths << real;
    QStringList names;
    for (const QString& path : paths) {
        const QString fileName = QFileInfo(path).fileName();
        QString belowDev = path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : path;
        belowDev.replace(QLatin1Char('/'), QLatin1Char('_'));
        for (const QString& name : {fileName, belowDev}) {
            const QString lock = QStringLiteral("LCK..") + name;
            if (!name.isEmpty() && !names.contains(lock)) names << lock;
        }
    }
    return names;
}

qint64 lockFilePid(const QByteArray& content) {
    // ASCII: the PID, maybe padded with blanks ("%10d\n"), maybe followed by more lines
    // (Qt: the program's name and the host).
    const qsizetype lineEnd = content.indexOf('\n');
    bool ascii = false;
    const qint64 pid = content.left(lineEnd < 0 ? content.size() : lineEnd).trimmed().toLongLong(&ascii);
    if (ascii) return pid > 0 ? pid : 0;
    if (content.size() == BinaryPidBytes) {
        std::int32_t binary = 0;
        std::memcpy(&binary, content.constData(), sizeof binary);
        return binary > 0 ? binary : 0;
    }
    return 0;
}

QString lockHolder(const QString& device, const QStringList& lockDirs, const QString& procDir) {
    if (device.isEmpty()) return {};
    const qint64 self = ::getpid();
    // A lock whose process is gone is stale.
    const QStringList names = lockFileNames(device);
    for (const QString& dir : lockDirs) {
        for (const QString& name : names) {
            QFile lock(dir + QLatin1Char('/') + name);
            if (!lock.open(QIODevice::ReadOnly)) continue;
            const qint64 pid = lockFilePid(lock.read(MaxLockFileBytes));
            if (pid > 0 && pid != self && isAlive(pid)) return holderText({pid}, procDir);
        }
    }
    return {};
}

QString lockHolder(const QString& device) { return lockHolder(device, defaultLockDirs()); }

QString describePortHolder(const QString& device, const QStringList& lockDirs, const QString& procDir) {
    if (device.isEmpty()) return {};
    // A live lock names the holder; without one, the process list decides.
    if (const QString locked = lockHolder(device, lockDirs, procDir); !locked.isEmpty()) return locked;
    const qint64 self = ::getpid();
    struct stat target {};
    if (::stat(QFile::encodeName(device).constData(), &target) != 0) return {};
    std::set<qint64> pids = openedBy(target, procDir);
    pids.erase(self);
    return holderText(pids, procDir);
}

QString describePortHolder(const QString& device) { return describePortHolder(device, defaultLockDirs()); }

bool heldByAnotherProgram(const QString& device, QSerialPort::SerialPortError openError) {
    const QFileInfo info(device);
    return openError == QSerialPort::PermissionError && info.exists() && info.isReadable() && info.isWritable();
}

QString portHolderHint() {
    return QStringLiteral("close the program that holds it; ModemManager takes new serial devices for modems "
                          "(sudo systemctl stop ModemManager, or tell it to pass the device over: see the README)");
}

QString portProberHint() {
    return QStringLiteral("; if ModemManager runs, it may be probing the port at the same time (sudo systemctl stop ModemManager)");
}

QString withPortHolder(const QString& openFailure, const QString& device) {
    if (openFailure.isEmpty()) return openFailure;
    const QString holder = describePortHolder(device);
    return holder.isEmpty() ? openFailure : QStringLiteral("%1; %2").arg(openFailure, holder);
}

}  // namespace platform
