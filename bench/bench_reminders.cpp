// orvane-reminders at full schedule size: start-up, then idle CPU time,
// wake-ups and memory while it waits for the next due moment.
// Usage: bench_reminders [idle seconds, default 30]
#include "schedule_generator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace {

// CPU seconds (user + system) of a process, from /proc/<pid>/stat.
double cpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The process name sits in parentheses and may itself hold spaces or brackets, so the split
    // starts two characters past the last ')'. Index 0 is then the state, the third field of the
    // line, which puts user and system time, fields 14 and 15, at 11 and 12. Both are in clock
    // ticks, hence the division.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// A field of /proc/<pid>/status, as a number (kB for memory fields).
qint64 statusField(qint64 pid, const QByteArray &name)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The colon keeps a name from matching a longer one that starts the same way. From "VmRSS:
    // 5120 kB" the text after the colon is trimmed and cut at the space, giving 5120.
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Adds the switches where the process gave up the CPU itself to those where it was preempted. The
// counters run from process start, so only the difference of two calls describes an interval.
qint64 wakeUps(qint64 pid)
{
    return statusField(pid, "voluntary_ctxt_switches") + statusField(pid, "nonvoluntary_ctxt_switches");
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Text that is no number gives 0 from atoi and is raised to 1, so the percentage below never
    // divides by zero.
    const int idleSeconds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    constexpr int count = 32766;

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("app"));
    QDir().mkpath(folder);
    QFile::copy(QStringLiteral(ORVANE_REMINDERS_EXE), folder + QStringLiteral("/orvane-reminders"));
    QFile schedule(folder + QStringLiteral("/schedule.ini"));
    schedule.open(QIODevice::WriteOnly);
    schedule.write(generatedSchedule(count));
    // Closing writes out the buffered bytes before dateBack works on the file by name; a later
    // flush would renew its modification time.
    schedule.close();
    dateBack(schedule.fileName());

    QProcess bus;
    // A private bus keeps the run off the user's own session. It prints its address on standard
    // output, read below, and without forking it stays a child that can be terminated at the end.
    bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    bus.waitForReadyRead(5000);
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));

    QProcess notifications;
    notifications.setProcessEnvironment(env);
    notifications.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ORVANE_FAKE_NOTIFICATIONS),
                                                             dir.filePath(QStringLiteral("record.jsonl"))});
    notifications.waitForStarted();
    // waitForStarted only tells that the interpreter runs; the pause gives the script time to get
    // ready before the service starts.
    QThread::msleep(1000);

    QProcess service;
    service.setProcessEnvironment(env);
    service.setProcessChannelMode(QProcess::ForwardedChannels);
    service.start(folder + QStringLiteral("/orvane-reminders"), {});
    service.waitForStarted();
    const qint64 pid = service.processId();

    QThread::msleep(5000);  // start-up: the file read, the missed ones announced
    // CPU time is cumulative, so this first reading is the whole start-up cost, and also the base
    // subtracted after the idle wait.
    const double startCpu = cpuSeconds(pid);
    const qint64 startWakes = wakeUps(pid);
    QThread::sleep(unsigned(idleSeconds));
    const double idleCpu = cpuSeconds(pid) - startCpu;
    const qint64 idleWakes = wakeUps(pid) - startWakes;

    std::printf("orvane-reminders, %d objectives (%lld bytes of schedule)\n", count,
                static_cast<long long>(QFile(schedule.fileName()).size()));
    std::printf("  start-up CPU time:        %.2f s\n", startCpu);
    std::printf("  idle CPU time over %d s: %.3f s (%.4f %% of one core)\n", idleSeconds, idleCpu,
                100.0 * idleCpu / idleSeconds);
    std::printf("  idle wake-ups over %d s: %lld\n", idleSeconds, static_cast<long long>(idleWakes));
    // Memory is read while the service still runs, since its /proc entry goes away with it.
    std::printf("  resident memory:          %lld kB (peak %lld kB)\n",
                static_cast<long long>(statusField(pid, "VmRSS")),
                static_cast<long long>(statusField(pid, "VmHWM")));

    QFile record(dir.filePath(QStringLiteral("record.jsonl")));
    record.open(QIODevice::ReadOnly);
    std::printf("  notifications sent:       %lld (the missed ones, at start)\n",
                static_cast<long long>(record.readAll().count('\n')));

    service.terminate();
    service.waitForFinished(5000);
    notifications.terminate();
    notifications.waitForFinished(5000);
    bus.terminate();
    bus.waitForFinished(5000);
    return 0;
}
