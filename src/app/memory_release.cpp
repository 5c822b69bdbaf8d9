#include "app/memory_release.h"

#include <QCoreApplication>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Counts the requests, so that only the last one's timer releases.
unsigned requests = 0;

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    // Every arena, also the one of the thread that read the file early.
    malloc_trim(0);
#endif
}

}  // namespace

void releaseFreedMemoryWhenIdle()
{
    if (!QCoreApplication::instance())
        return;
    const unsigned request = ++requests;
    QTimer::singleShot(idleBeforeMemoryRelease, QCoreApplication::instance(), [request] {
        if (request == requests)
            releaseFreedMemory();
    });
}
