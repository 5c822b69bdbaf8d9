#include "reminders/clock_watch.h"

#include <QDBusConnection>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>

ClockWatch::ClockWatch(QObject *parent) : QObject(parent)
{
    timerFd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFd >= 0) {
        armTimerFd();
        notifier = new QSocketNotifier(timerFd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &ClockWatch::onTimerFd);
    }
    watchLogind();
}

ClockWatch::~ClockWatch()
{
    if (timerFd >= 0)
        ::close(timerFd);
}

// A timer on the wall clock, set far in the future, that the kernel cancels
// whenever the clock is set: reading it then fails with ECANCELED.
void ClockWatch::armTimerFd()
{
    itimerspec farFuture{};
    farFuture.it_value.tv_sec = INT32_MAX;
    ::timerfd_settime(timerFd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &farFuture, nullptr);
}

void ClockWatch::onTimerFd()
{
    std::uint64_t expirations = 0;
    const ssize_t got = ::read(timerFd, &expirations, sizeof expirations);
    if (got < 0 && errno == EAGAIN)
        return;
    armTimerFd();
    emit clockChanged();
}

// logind says PrepareForSleep(false) on the system bus when the machine resumes.
void ClockWatch::watchLogind()
{
    QDBusConnection system = QDBusConnection::systemBus();
    if (!system.isConnected())
        return;
    system.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                   QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                   SLOT(onPrepareForSleep(bool)));
}

void ClockWatch::onPrepareForSleep(bool goingToSleep)
{
    if (!goingToSleep)
        emit clockChanged();
}
