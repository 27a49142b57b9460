// SPDX-License-Identifier: GPL-3.0-or-later
#include "open_files.h"
#include "unique_fd.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace corvel::platform {

namespace {

// How long to wait for the end after SIGKILL; with the default grace of 3 s, endProcess waits at
// most about 5 s before giving up.
constexpr std::chrono::milliseconds AfterKill{2000};

// Each process's open files are links below /proc/PID/fd; stat() follows them, so a file is
// recognised by its device and inode whatever path it was opened by.
bool holdsFile(const QString& pidFolder, const struct stat& target) {
    const QDir fds(pidFolder + QStringLiteral("/fd"));
    // QDir::System is included so descriptor links Qt sees as broken or special (sockets, pipes)
    // are still listed. A process of another user yields no entries here and so is never reported.
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat info {};
        // A descriptor closed between listing and stat() makes stat() fail, and it is skipped.
        const QByteArray link = QFile::encodeName(fds.filePath(fd));
        if (::stat(link.constData(), &info) == 0 && info.st_dev == target.st_dev &&
            info.st_ino == target.st_ino)
            return true;
    }
    return false;
}

QStringList argumentsOf(const QString& pidFolder) {
    QFile file(pidFolder + QStringLiteral("/cmdline"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    // cmdline separates arguments with NULs and ends with one, so the trailing empty piece is
    // dropped. A kernel thread has an empty cmdline and yields an empty list.
    for (const QByteArray& argument : file.readAll().split('\0')) {
        if (!argument.isEmpty())
            arguments << QString::fromLocal8Bit(argument);
    }
    return arguments;
}

QString commandName(const QString& pidFolder) {
    QFile file(pidFolder + QStringLiteral("/comm"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // comm ends with a newline, which trimmed() removes.
    return QString::fromLocal8Bit(file.readAll()).trimmed();
}

bool isDotNetRuntime(const QString& executable) {
    // Matches the plain runtime and versioned names such as "mono-sgen".
    return executable == u"mono" || executable.startsWith(QStringLiteral("mono-"));
}

bool processGone(qint64 pid) {
    // Without a stat file the pid no longer exists, so the process counts as gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // The state follows the program name in parentheses, which may itself hold ") ".
    const QByteArray text = stat.readAll();
    // With "7 (a) b) Z 1", lastIndexOf finds the last ')' and close + 2 is 'Z'. A zombie holds no
    // files any more, so it counts as gone.
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() && text[close + 2] == 'Z';
}

// A pidfd becomes readable when the process ends, so this sleeps until then or the limit.
// Systems without pidfds fall back to looking every few milliseconds.
bool waitForEnd(qint64 pid, std::chrono::milliseconds limit) {
    // When pidfd_open fails (an older kernel, or the pid is already gone), the loop further down
    // does the waiting instead.
    const UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
    if (pidfd.valid()) {
        pollfd watch{pidfd.get(), POLLIN, 0};
        int ready = 0;
        do {
            // After EINTR, poll starts again with the full limit.
            ready = ::poll(&watch, 1, static_cast<int>(limit.count()));
        } while (ready < 0 && errno == EINTR);
        // A poll error other than EINTR falls through to a direct check of the process state.
        return ready > 0 || processGone(pid);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!processGone(pid)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // A 10 ms pause, so a 3000 ms limit means about 300 checks.
        const timespec pause{0, 10'000'000};
        ::nanosleep(&pause, nullptr);
    }
    return true;
}

} // namespace

QString programNameFromArguments(const QStringList& arguments) {
    if (arguments.isEmpty())
        return {};
    // argv[0] may be a full path: "/usr/bin/mono" gives "mono".
    const QString executable = QFileInfo(arguments.first()).fileName();
    if (!isDotNetRuntime(executable))
        return executable;
    // Runtime options are skipped and the first other argument names the program: ["mono",
    // "--debug", "/opt/x/CSpect.EXE"] gives "CSpect".
    for (const QString& argument : arguments.mid(1)) {
        if (argument.startsWith(u'-'))
            continue;
        QString name = QFileInfo(argument).fileName();
        if (name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
            name.chop(4);
        return name;
    }
    // Reached when the runtime has no non-option argument.
    return executable;
}

QList<FileHolder> processesHoldingFile(const QString& path) {
    struct stat target {};
    // A path that cannot be stat()ed gives an empty list.
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return {};
    QList<FileHolder> holders;
    // Our own process is skipped, so files this program holds open are not reported.
    const qint64 self = ::getpid();
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        // Only numeric /proc entries are processes.
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid == self)
            continue;
        const QString folder = proc.filePath(entry);
        if (!holdsFile(folder, target))
            continue;
        QString program = programNameFromArguments(argumentsOf(folder));
        // An empty cmdline falls back to the kernel's short command name.
        holders << FileHolder{pid, program.isEmpty() ? commandName(folder) : program};
    }
    return holders;
}

bool endProcess(qint64 pid, std::chrono::milliseconds grace) {
    // pid <= 0 is refused before kill(), which would otherwise signal a process group.
    if (pid <= 0 || processGone(pid))
        return true;
    // ESRCH means the process ended between the check and the signal, which counts as success; any
    // other failure, such as EPERM, gives false.
    if (::kill(static_cast<pid_t>(pid), SIGTERM) != 0)
        return errno == ESRCH;
    if (waitForEnd(pid, grace))
        return true;
    if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0)
        return errno == ESRCH;
    return waitForEnd(pid, AfterKill);
}

} // namespace corvel::platform
