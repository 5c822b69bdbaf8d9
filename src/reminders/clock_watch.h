#pragma once

#include <QObject>

class QSocketNotifier;

// Tells when the wall clock may have jumped: the clock was set (by hand, by
// NTP stepping it, on resume from suspend), or the machine is waking up.
// Timers run on the monotonic clock, which stands still during suspend, so
// every such event means due moments must be measured again.
class ClockWatch : public QObject {
    Q_OBJECT
public:
    explicit ClockWatch(QObject *parent = nullptr);
    ~ClockWatch() override;

signals:
    void clockChanged();

private slots:
    void onPrepareForSleep(bool goingToSleep);

private:
    void armTimerFd();
    void onTimerFd();
    void watchLogind();

    int timerFd = -1;
    QSocketNotifier *notifier = nullptr;
};
