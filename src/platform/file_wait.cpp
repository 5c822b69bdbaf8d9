#include "platform/file_wait.h"

#include <QThread>

#include <algorithm>

namespace {

struct WaitHandler {
    FileWaitHandler handler;
    QThread *thread = nullptr;
};

WaitHandler &waitHandler()
{
    static WaitHandler current;
    return current;
}

// A step of the handler that itself waits on a file does not step again.
thread_local bool inStep = false;

bool handled()
{
    const WaitHandler &current = waitHandler();
    return !inStep && current.thread == QThread::currentThread() && current.handler.step;
}

}  // namespace

void setFileWaitHandler(FileWaitHandler handler)
{
    waitHandler() = WaitHandler{std::move(handler), QThread::currentThread()};
}

FileWait::FileWait()
{
    started.start();
}

FileWait::~FileWait()
{
    if (stepped && waitHandler().handler.ended)
        waitHandler().handler.ended();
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
        waitHandler().handler.step(started.elapsed());
        inStep = false;
    }
}
