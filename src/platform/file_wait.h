#pragma once

#include <QElapsedTimer>

#include <functional>

// The file operations wait in short steps: for a lock another program holds,
// or for a file another program is still writing. A program with windows
// says what to do at each step (paint, show that it waits) and when the wait
// is over. Only the thread that set the handler calls it; others just sleep.
struct FileWaitHandler {
    std::function<void(qint64 waitedMs)> step;  // during a wait, every few milliseconds
    std::function<void()> ended;                // once, when a wait that stepped is over
};
void setFileWaitHandler(FileWaitHandler handler);

// One wait: pause() as often as needed; the end of the wait is told when it
// goes out of scope.
class FileWait {
public:
    FileWait();
    ~FileWait();
    FileWait(const FileWait &) = delete;
    FileWait &operator=(const FileWait &) = delete;

    // Sleeps `ms` milliseconds, calling the handler's step every few of them.
    void pause(int ms);

private:
    QElapsedTimer started;
    bool stepped = false;
};
