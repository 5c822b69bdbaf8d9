#include "app/memory_release.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    // Every arena, also those of the threads that read the file.
    malloc_trim(0);
#endif
}

// One timer, started again by every request: it fires once the requests stop.
QTimer *idleTimer()
{
    static QPointer<QTimer> timer;
    if (!timer && QCoreApplication::instance()) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(idleBeforeMemoryRelease);
        QObject::connect(timer, &QTimer::timeout, releaseFreedMemory);
    }
    return timer;
}

}  // namespace

void releaseFreedMemoryWhenIdle()
{
    if (QTimer *timer = idleTimer())
        timer->start();
}
