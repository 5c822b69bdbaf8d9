/*
 * Forks twice and executes the program in the grandchild, while the child in between exits at once
 * and is reaped here, so the program is not left as a child of this process. A close-on-exec pipe
 * tells the outcome: an error number if chdir or execve failed, end of file once the exec has
 * closed the last write end. The strings and pointer arrays are built before the first fork,
 * because allocating memory between fork and exec is not async-signal-safe.
 */
#include "reminders/detached_start.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Between fork and exec only async-signal-safe calls are made.
[[noreturn]] void execInGrandchild(const char *program, const char *folder, char *const argv[],
                                   char *const envp[], int reportFd)
{
    // Ignored signals and the signal mask survive an exec, so both are reset by hand. Handlers go
    // first, so that a signal let through by the unblocking cannot run a handler of the parent.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &plain, nullptr);  // fails harmlessly for SIGKILL, SIGSTOP and unused numbers
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    int error = 0;
    if (::chdir(folder) != 0)
        error = errno;
    else {
        ::execve(program, argv, envp);
        // execve returns only when it failed.
        error = errno;
    }
    ssize_t ignored = ::write(reportFd, &error, sizeof error);
    static_cast<void>(ignored);
    ::_exit(127);
}

}  // namespace

Result<> startDetached(const QString &program, const QString &folder, const QStringList &environment)
{
    const QByteArray programBytes = QFile::encodeName(program);
    const QByteArray folderBytes = QFile::encodeName(folder);
    std::vector<QByteArray> environmentBytes;
    environmentBytes.reserve(size_t(environment.size()));
    for (const QString &entry : environment)
        environmentBytes.push_back(entry.toLocal8Bit());
    // These pointers lead into environmentBytes, which must stay alive and unchanged until the
    // fork has copied it.
    std::vector<char *> envp;
    envp.reserve(environmentBytes.size() + 1);
    for (QByteArray &entry : environmentBytes)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    QByteArray programName = programBytes;
    char *argv[] = {programName.data(), nullptr};

    // The grandchild reports a failed exec here; a successful one closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return Failure{QString::fromLocal8Bit(std::strerror(errno))};
    const pid_t child = ::fork();
    if (child < 0) {
        // Saved first, as the two closes may overwrite errno.
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return Failure{QString::fromLocal8Bit(std::strerror(error))};
    }
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        // The grandchild is in the new session but does not lead it, so opening a terminal cannot
        // make that its controlling one.
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
            execInGrandchild(programBytes.constData(), folderBytes.constData(), argv, envp.data(), report[1]);
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    int error = 0;
    ssize_t got = 0;
    do {
        // Waits until the grandchild executes the program or reports. The parent's own write end
        // had to be closed before, or end of file would never come. If the folder is missing,
        // chdir sets ENOENT and that number arrives here.
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    // The child exits with 1 when the second fork fails; no error number comes through the pipe
    // then, hence the general message.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Failure{QStringLiteral("the process could not be made")};
    if (got == sizeof error)
        return Failure{QString::fromLocal8Bit(std::strerror(error))};
    return {};
}
