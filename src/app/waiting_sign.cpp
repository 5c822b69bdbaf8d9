/*
 * Two handlers passed to setFileWaitHandler drive one WaitingSign: `step`, told how long the wait
 * has lasted, turns the busy signs on, and `ended` takes them back. In between, the sign filters
 * the application's events and remembers the titles it changed. Both handlers hold the sign
 * through a QPointer, so they do nothing once the application has destroyed it.
 */
#include "app/waiting_sign.h"

#include "platform/file_wait.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

namespace {

constexpr qint64 titleAfterMs = 300;

class WaitingSign : public QObject {
public:
    using QObject::QObject;

    void step(qint64 waitedMs)
    {
        // Done by the first step of a wait only: override cursors stack up, and `ended` takes off
        // just one.
        if (!waiting) {
            waiting = true;
            QGuiApplication::setOverrideCursor(Qt::BusyCursor);
            qApp->installEventFilter(this);
        }
        // At 120 ms no title changes; at 300 ms they are marked; at 450 ms the filled `titled`
        // keeps the suffix from being added twice.
        if (waitedMs >= titleAfterMs && titled.empty())
            markTitles();
        // Paints and the window system's other events; clicks and keys stay queued.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    void ended()
    {
        if (!waiting)
            return;
        // A window may have been destroyed or given a new title during the wait, so only a title
        // that is still the marked one is put back.
        for (const auto &[window, title] : titled) {
            if (window && window->windowTitle() == title + waitingTitleSuffix)
                window->setWindowTitle(title);
        }
        titled.clear();
        qApp->removeEventFilter(this);
        QGuiApplication::restoreOverrideCursor();
        waiting = false;
    }

protected:
    // A window closed in the middle of a command would end it half-way.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow()) {
            // Filtering the event out is not enough: a close event starts out accepted, and Qt
            // would go on to hide the window.
            event->ignore();
            return true;
        }
        return false;
    }

private:
    void markTitles()
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || window->windowTitle().isEmpty())
                continue;
            // The title is stored before the suffix goes on, since `ended` compares against and
            // restores the plain one.
            titled.emplace_back(window, window->windowTitle());
            window->setWindowTitle(window->windowTitle() + waitingTitleSuffix);
        }
    }

    bool waiting = false;
    std::vector<std::pair<QPointer<QWidget>, QString>> titled;
};

}  // namespace

void showWaitingForFiles()
{
    const QPointer<WaitingSign> sign = new WaitingSign(qApp);
    setFileWaitHandler({[sign](qint64 waitedMs) {
                            if (sign)
                                sign->step(waitedMs);
                        },
                        [sign] {
                            if (sign)
                                sign->ended();
                        }});
}
