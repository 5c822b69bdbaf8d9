#include "platform/file_wait.h"

#include <QThread>

#include <algorithm>
#include <atomic>

namespace {

// The handler, used only by the thread that set it; other threads read no
// more than which thread that is.
FileWaitHandler &waitHandler()
{
    static FileWaitHandler current;
    return current;
}

std::atomic<QThread *> handlerThread{nullptr};

// A step of the handler that itself waits on a file does not step again.
thread_local bool inStep = false;

bool handled()
{
    return !inStep && handlerThread.load(std::memory_order_acquire) == QThread::currentThread()
           && waitHandler().step;
}

}  // namespace

void setFileWaitHandler(FileWaitHandler handler)
{
    handlerThread.store(nullptr, std::memory_order_release);
    waitHandler() = std::move(handler);
    handlerThread.store(QThread::currentThread(), std::memory_order_release);
}

FileWait::FileWait()
{
    started.start();
}

FileWait::~FileWait()
{
    if (stepped && waitHandler().ended)
        waitHandler().ended();
}

void FileWait::pause(int ms)
{
    constexpr int stepMs = 10;
    QElapsedTimer paused;
    paused.start();
    for (qint64 left = ms; left > 0; left = ms - paused.elapsed()) {
        QThread::msleep(std::min<qint64>(left, stepMs));
        if (!handled())
            continue;
        stepped = true;
        inStep = true;
        waitHandler().step(started.elapsed());
        inStep = false;
    }
}
