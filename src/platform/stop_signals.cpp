/*
 * Turns SIGTERM and SIGINT into a readable descriptor watched by the Qt event loop, so the exit
 * runs as ordinary code and not inside a signal handler.
 */
#include "platform/stop_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <pthread.h>
#include <sys/signalfd.h>

void quitOnStopSignals(QCoreApplication &app, int exitCode)
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    const int fd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    // Unblocked, the signals would still take their default action and end the process. The mask
    // covers this thread and those it creates afterwards, so the call belongs before other threads
    // start.
    if (fd < 0 || pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr) != 0)
        return;
    auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app,
                     [exitCode] { QCoreApplication::exit(exitCode); });
}
