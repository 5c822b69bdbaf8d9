#include "app/memory_release.h"
#include "app/memory_release_testing.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>
#endif

bool RestingMemory::giveBackAt(std::int64_t residentBytes)
{
    if (residentBytes < 0)
        return false;  // the size could not be read: keep what there is
    if (working < 0) {
        working = residentBytes;
        return false;
    }
    if (residentBytes <= working + residentMarginAboveWorkingSize)
        return false;
    working = -1;  // learnt again from what the next command needs
    return true;
}

namespace {

bool giveBackAlways = false;

#if defined(__GLIBC__)
// The resident size in bytes, or -1.
std::int64_t residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readLine().split(' ');
    bool ok = false;
    const std::int64_t pages = fields.size() > 1 ? fields[1].toLongLong(&ok) : 0;
    return ok ? pages * sysconf(_SC_PAGESIZE) : -1;
}
#endif

void atRest()
{
#if defined(__GLIBC__)
    static RestingMemory memory;
    const bool giveBack = memory.giveBackAt(residentBytes());
    if (giveBack || giveBackAlways)
        malloc_trim(0);  // every arena, also those of the threads that read the file
#endif
}

// One timer, started again by every load: it fires once the loads stop.
QTimer *idleTimer()
{
    static QPointer<QTimer> timer;
    if (!timer && QCoreApplication::instance()) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(idleBeforeMemoryRelease);
        QObject::connect(timer, &QTimer::timeout, atRest);
    }
    return timer;
}

}  // namespace

void releaseFreedMemoryWhenIdle()
{
    if (QTimer *timer = idleTimer())
        timer->start();
}

void giveBackFreedMemoryAtEveryRest(bool always)
{
    giveBackAlways = always;
}
