// Prints, for an empty schedule and schedules of 10 to 300,000 objectives, the
// whole program's figures: start-up in fresh processes, each of the six
// commands driven through the windows, one bare load of the same file, peak
// memory, the resident size after the 1st and the 100th command (at once and
// after a rest, when the program has given freed memory back), growth
// exponents, and whether each goal is met.
//
// The executable is its own child. "--startup FILE T0" starts the program on
// FILE and reports the time since T0, the parent's monotonic clock just before
// it spawned the child. "--commands FILE RUNS" starts the program, shows both
// windows and times the commands, then the parts they are made of.
// "--clicks FILE PAIRS" times clicks at a person's pace, each after a rest,
// from the click to the file replaced, keeping freed memory warm and giving
// it all back at every rest in turn. "--generate FILE COUNT" only writes a
// schedule file.
#include "schedule_generator.h"

#include "app/memory_release.h"
#include "app/memory_release_testing.h"
#include "app/program_state.h"
#include "app/window_rules.h"
#include "windows/window_slots.h"
#include "platform/file_io.h"
#include "platform/local_date_time.h"
#include "storage/schedule_file.h"
#include "windows/frm_all.h"
#include "windows/frm_main.h"
#include "windows/objective_list.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// ---------------------------------------------------------------- shared

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double msSince(qint64 startNs)
{
    return double(monotonicNs() - startNs) / 1e6;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double medianMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const qint64 start = monotonicNs();
        work();
        times.push_back(msSince(start));
    }
    return median(times);
}

// Peak resident memory of this process since its exec, in MB. (ru_maxrss
// would also count the memory of the parent that spawned it.)
double peakRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nan("");
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return std::nan("");
}

// A child reports "key value" lines on its standard output.
void report(const char *key, double value)
{
    std::printf("%s %.4f\n", key, value);
}

// ---------------------------------------------------------------- child: the program

void processEventsUntil(const std::function<bool()> &done)
{
    const qint64 deadline = monotonicNs() + qint64(10) * 1000000000;
    while (!done()) {
        if (monotonicNs() > deadline)
            qFatal("the window was not shown within 10 s");
        QCoreApplication::processEvents();
    }
}

// Starts the program on `file` and returns when the main window is on the
// screen and every event the start-up posted has been handled.
void startOn(const QString &file)
{
    scheduleFileLocation = [file] { return file; };
    startProgram();
    QWidget *main = existingMainWindow();
    processEventsUntil([main] { return main->windowHandle() && main->windowHandle()->isExposed(); });
    QCoreApplication::processEvents();
}

// A message box would wait for a person: end the run instead, loudly.
void failOnMessageBoxes(QObject *owner)
{
    auto *timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "bench_app: a message box appeared: %s\n", qPrintable(box->text()));
            std::_Exit(3);
        }
    });
    timer->start(100);
}

int startupChild(int argc, char **argv)
{
    const QString file = QString::fromLocal8Bit(argv[2]);
    const qint64 spawnedNs = std::strtoll(argv[3], nullptr, 10);
    startReadingSchedule(file);  // as main() does
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const qint64 beforeStart = monotonicNs();
    startOn(file);
    const double total = double(monotonicNs() - spawnedNs) / 1e6;
    report("startup", total);
    report("program", msSince(beforeStart));
    report("peak", peakRssMb());
    std::fflush(stdout);
    std::_Exit(0);  // tearing the windows down is no part of start-up
}

// ---------------------------------------------------------------- child: the commands

enum Command { MainAdd, MainDone, MainSet, AllAdd, AllRemove, AllSet, CommandCount };
const std::array<const char *, CommandCount> commandKeys = {"main_add", "main_done",  "main_set",
                                                            "all_add",  "all_remove", "all_set"};
using Samples = std::array<std::vector<double>, CommandCount>;

template <class T>
T *control(QWidget *window, const char *name)
{
    T *found = window->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s in %s", name, qPrintable(window->objectName()));
    return found;
}

ObjectiveList *listOf(QWidget *window)
{
    return control<ObjectiveList>(window, "Objectives");
}

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "bench_app: %s\n", what);
        std::_Exit(4);
    }
}

// Brings the entry into view and clicks it, as a person would.
void clickEntry(ObjectiveList *list, int row)
{
    const QModelIndex entry = list->model()->index(row, 0);
    list->scrollTo(entry);
    QCoreApplication::processEvents();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(entry).center());
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    check(selected.size() == 1 && selected.first().row() == row, "the click did not select the entry");
}

// Types `text` key by key; a character beyond ASCII (accents, CJK, emoji)
// comes as a key event that carries its text, as an input method sends it.
void typeInto(QWidget *box, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        if (length == 1 && character.at(0).unicode() < 0x80)
            QTest::keyClick(box, character.at(0).toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, character, Qt::NoModifier);
        i += length - 1;
    }
}

void typeName(QWidget *window, const QString &text)
{
    QLineEdit *box = control<QLineEdit>(window, "ObjectiveName");
    box->clear();
    typeInto(box, text);
}

void typeDescription(QWidget *window, const QString &text)
{
    QPlainTextEdit *box = control<QPlainTextEdit>(window, "Objective");
    box->clear();
    typeInto(box, text);
}

// Resident size of this process now, in MB.
double rssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nan("");
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return std::nan("");
}

// Handles events for longer than the program waits, idle, before it is at
// rest (when it may give freed memory back), as when the user pauses.
void rest()
{
    const qint64 until = monotonicNs() + qint64(idleBeforeMemoryRelease + 300) * 1000000;
    while (monotonicNs() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        usleep(5000);
    }
}

// Commands run so far; the resident size after the first and the hundredth,
// at once and at rest; the time of the command that followed the first rest.
int commandsRun = 0;
double rssAfterFirst = std::nan(""), rssAfterHundredth = std::nan("");
double rssRestedFirst = std::nan(""), rssRestedHundredth = std::nan("");
double afterRestMs = std::nan("");

// From the click until every event the command posted has been handled.
double timedClick(QWidget *window, const char *button)
{
    QPushButton *target = control<QPushButton>(window, button);
    const qint64 start = monotonicNs();
    QTest::mouseClick(target, Qt::LeftButton);
    QCoreApplication::processEvents();
    const double ms = msSince(start);
    ++commandsRun;
    if (commandsRun == 2)
        afterRestMs = ms;
    if (commandsRun == 1 || commandsRun == 100) {
        (commandsRun == 1 ? rssAfterFirst : rssAfterHundredth) = rssMb();
        rest();
        (commandsRun == 1 ? rssRestedFirst : rssRestedHundredth) = rssMb();
    }
    return ms;
}

struct Windows {
    QWidget *main;
    QWidget *all;
    int count;  // objectives in the file between the pairs of commands
};

// Add then Done on the added entry: the file ends as it began.
void mainAddThenDone(const Windows &w, Samples &samples)
{
    const QString name = QStringLiteral("Added by the benchmark");
    typeName(w.main, name);
    typeDescription(w.main, QStringLiteral("One line of description"));
    samples[MainAdd].push_back(timedClick(w.main, "Command2"));
    ObjectiveList *today = listOf(w.main);
    check(listOf(w.all)->count() == w.count + 1, "main Add did not add");
    check(today->textAt(today->count() - 1) == name, "main Add: the new objective is not listed last");

    clickEntry(today, today->count() - 1);
    samples[MainDone].push_back(timedClick(w.main, "Command1"));
    check(listOf(w.all)->count() == w.count, "main Done did not remove");
}

// Renames the middle entry of the today's list, then gives it its name back.
void mainSetTwice(const Windows &w, Samples &samples)
{
    ObjectiveList *today = listOf(w.main);
    const int row = today->count() / 2;
    const QString original = today->textAt(row);
    for (const QString &name : {original + QStringLiteral(" renamed"), original}) {
        clickEntry(today, row);
        typeName(w.main, name);
        samples[MainSet].push_back(timedClick(w.main, "Command4"));
        check(today->textAt(row) == name, "main Set did not rename");
    }
}

// Add (due on the day the date fields show) then Remove of the added entry.
void allAddThenRemove(const Windows &w, Samples &samples)
{
    const QString name = QStringLiteral("Added in All Objectives");
    ObjectiveList *all = listOf(w.all);
    typeName(w.all, name);
    typeDescription(w.all, QStringLiteral("One line of description"));
    samples[AllAdd].push_back(timedClick(w.all, "Command1"));
    check(all->count() == w.count + 1 && all->textAt(w.count) == name, "All Add did not add");

    clickEntry(all, w.count);
    samples[AllRemove].push_back(timedClick(w.all, "Command2"));
    check(all->count() == w.count, "All Remove did not remove");
}

// Set keeps only the day of the due date, so the entry renamed is one due at
// midnight: the second Set gives the file back exactly.
int midnightRowNearMiddle()
{
    for (int position = schedule.count() / 2 + 1; position <= schedule.count(); ++position) {
        if (schedule.at(position).due.isMidnight())
            return position - 1;
    }
    return schedule.count() / 2;
}

void allSetTwice(const Windows &w, Samples &samples)
{
    ObjectiveList *all = listOf(w.all);
    const int row = midnightRowNearMiddle();
    const QString original = all->textAt(row);
    for (const QString &name : {original + QStringLiteral(" renamed"), original}) {
        clickEntry(all, row);
        typeName(w.all, name);
        samples[AllSet].push_back(timedClick(w.all, "Command3"));
        check(all->textAt(row) == name, "All Set did not rename");
    }
}

void runCommands(const Windows &w, Samples &samples)
{
    mainAddThenDone(w, samples);
    mainSetTwice(w, samples);
    allAddThenRemove(w, samples);
    allSetTwice(w, samples);
}

// The parts a command is made of, each timed on its own.
void reportParts(const Windows &w, const QString &file, int runs)
{
    // A bare load that parses the file, as the first load after a change does:
    // loads alternate with a copy that differs in one byte, so that neither is
    // the file last read. (A load of the very bytes last read reuses them.)
    ScheduleStore store;
    const QString twin = file + QStringLiteral(".twin");
    {
        QFile in(file), out(twin);
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(in.readAll().replace("Name1=", "Name1=_"));
    }
    dateBack(twin);
    int alternate = 0;
    report("load", medianMs(runs, [&] { require(readScheduleFile(store, ++alternate % 2 ? twin : file)); }));
    require(readScheduleFile(store, file));
    QFile::remove(twin);

    // The baseline of a save and of a command: the same bytes written once to
    // a new file in the same folder, synced and renamed over the old one.
    const QByteArray fileBytes = readFileBytes(file).bytes;
    const QByteArray plain = QFile::encodeName(file + QStringLiteral(".plain")),
                     plainTarget = QFile::encodeName(file + QStringLiteral(".written"));
    report("write", medianMs(runs, [&] {
               const int fd = ::open(plain.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
               if (fd < 0
                   || ::write(fd, fileBytes.constData(), size_t(fileBytes.size()))
                          != ssize_t(fileBytes.size())
                   || ::fdatasync(fd) != 0 || ::close(fd) != 0
                   || ::rename(plain.constData(), plainTarget.constData()) != 0)
                   qFatal("the plain write failed");
           }));
    QFile::remove(QString::fromLocal8Bit(plainTarget));

    const QString copy = file + QStringLiteral(".parts");
    QFile::remove(copy);
    QFile::copy(file, copy);
    dateBack(copy);
    const QString todo = store.at(1).todo;
    int round = 0;
    report("save", medianMs(runs, [&] {  // every save changes one description
               store.at(1).todo = ++round % 2 ? todo + QStringLiteral(" changed") : todo;
               require(writeScheduleFile(store, copy));
           }));

    auto *main = static_cast<frmMain *>(w.main);
    auto *all = static_cast<frmAll *>(w.all);
    report("main_refresh", medianMs(runs, [&] {
               main->reloadTodaysSchedule(false);
               QCoreApplication::processEvents();
           }));
    report("all_refresh", medianMs(runs, [&] {
               all->reloadSchedule(false);
               QCoreApplication::processEvents();
           }));

    ObjectiveList *allList = listOf(w.all);
    QStringList names;
    for (int i = 0; i < allList->count(); ++i)
        names.append(allList->textAt(i));
    report("all_refill", medianMs(runs, [&] {
               allList->refill(names);
               QCoreApplication::processEvents();
           }));
    report("name_check", medianMs(runs, [] { scheduleHasName(QStringLiteral("no such name")); }));
    // The today's list reads the clock afresh for every objective.
    report("clock_reads", medianMs(runs, [count = schedule.count()] {
               for (int i = 0; i < count; ++i)
                   (void)LocalDateTime::now();
           }));
    report("today_count", listOf(w.main)->count());
}

int commandsChild(int argc, char **argv)
{
    const QString file = QString::fromLocal8Bit(argv[2]);
    const int runs = std::atoi(argv[3]);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    failOnMessageBoxes(&app);
    startOn(file);

    // Both windows on the screen, as the user works with them.
    QTest::mouseClick(control<QPushButton>(existingMainWindow(), "Command3"), Qt::LeftButton);
    QCoreApplication::processEvents();
    const Windows w{existingMainWindow(), existingAllWindow(), schedule.count()};
    check(w.count >= 2, "the commands need at least two objectives");

    Samples warmUp, samples;
    runCommands(w, warmUp);
    const qint64 sizeAfterWarmUp = QFileInfo(file).size();
    for (int run = 0; run < runs; ++run)
        runCommands(w, samples);
    check(QFileInfo(file).size() == sizeAfterWarmUp, "the commands did not leave the file as they found it");
    // Up to the hundredth command, for the resident size; not on the largest
    // files, where a hundred commands would take minutes.
    if (w.count <= 32766) {
        Samples more;
        while (commandsRun < 100)
            runCommands(w, more);
    }
    report("rss_first", rssAfterFirst);
    report("rss_hundredth", rssAfterHundredth);
    report("rss_rested_first", rssRestedFirst);
    report("rss_rested_hundredth", rssRestedHundredth);
    report("after_rest", afterRestMs);
    // The program's peak: what the parts below load and save is the bench's own.
    report("peak", peakRssMb());

    for (int c = 0; c < CommandCount; ++c)
        report(commandKeys[size_t(c)], median(samples[size_t(c)]));
    reportParts(w, file, runs);
    std::fflush(stdout);
    std::_Exit(0);
}

// ---------------------------------------------------------------- child: clicks at a person's pace

// The time of the latest rename over one file, noted by a thread of its own
// as the event comes, so that it is the time of the rename and not that of
// the event loop's next turn.
class ReplacementWatch {
public:
    explicit ReplacementWatch(const QString &file)
    {
        const QFileInfo info(file);
        const int fd = inotify_init1(IN_CLOEXEC);
        if (fd < 0
            || inotify_add_watch(fd, QFile::encodeName(info.absolutePath()).constData(), IN_MOVED_TO) < 0)
            qFatal("no inotify watch on %s", qPrintable(info.absolutePath()));
        std::thread([this, fd, name = QFile::encodeName(info.fileName())] { watch(fd, name); }).detach();
    }
    // The time of the first rename after `startNs`, waiting for it up to 10 s.
    qint64 replacedAfter(qint64 startNs) const
    {
        const qint64 deadline = monotonicNs() + qint64(10) * 1000000000;
        while (latest.load() <= startNs) {
            if (monotonicNs() > deadline)
                qFatal("the file was not replaced within 10 s");
            usleep(100);
        }
        return latest.load();
    }

private:
    void watch(int fd, const QByteArray &name)
    {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
            const qint64 now = monotonicNs();
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0 && name == event->name)
                    latest.store(now);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }
    std::atomic<qint64> latest{0};
};

// One plain write + fdatasync + rename of `bytes` beside `file`.
double plainWriteMs(const QString &file, const QByteArray &bytes)
{
    const QByteArray temp = QFile::encodeName(file + QStringLiteral(".plain")),
                     target = QFile::encodeName(file + QStringLiteral(".written"));
    const qint64 start = monotonicNs();
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != ssize_t(bytes.size())
        || ::fdatasync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.constData(), target.constData()) != 0)
        qFatal("the plain write failed");
    return msSince(start);
}

struct ClickTimes {
    std::vector<double> toFile, whole, ratio;
};

void reportClicks(const char *policy, const ClickTimes &t)
{
    const auto key = [policy](const char *what) { return QByteArray(policy) + '_' + what; };
    const auto quartiles = [&](const char *what, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const auto at = [&v](double q) {
            const double place = q * double(v.size() - 1);
            const size_t low = size_t(place), high = std::min(low + 1, v.size() - 1);
            return v[low] + (v[high] - v[low]) * (place - double(low));
        };
        report(key(what).constData(), at(0.5));
        report(key(what).append("_q1").constData(), at(0.25));
        report(key(what).append("_q3").constData(), at(0.75));
    };
    quartiles("to_file", t.toFile);
    quartiles("whole", t.whole);
    quartiles("ratio", t.ratio);
}

// Add then Done in the main window, every click after a rest. The rest
// before a click keeps memory or gives it all back, in the order keep, give,
// give, keep, so that each way has as many Adds as Dones.
int clicksChild(int argc, char **argv)
{
    const QString file = QString::fromLocal8Bit(argv[2]);
    const int pairs = std::atoi(argv[3]);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    failOnMessageBoxes(&app);
    startOn(file);
    QWidget *main = existingMainWindow();
    const ReplacementWatch watch(file);
    ClickTimes kept, givenBack;
    for (int click = 0; click < 4 * pairs; ++click) {
        const bool giveBack = click % 4 == 1 || click % 4 == 2;
        const bool add = click % 2 == 0;
        ObjectiveList *today = listOf(main);
        if (add) {
            typeName(main, QStringLiteral("Added at a person's pace"));
            typeDescription(main, QStringLiteral("One line of description"));
        } else {
            clickEntry(today, today->count() - 1);
        }
        giveBackFreedMemoryAtEveryRest(giveBack);
        rest();
        QPushButton *button = control<QPushButton>(main, add ? "Command2" : "Command1");
        const qint64 start = monotonicNs();
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        const double whole = msSince(start);
        const double toFile = double(watch.replacedAfter(start) - start) / 1e6;
        const double write = plainWriteMs(file, readFileBytes(file).bytes);
        ClickTimes &t = giveBack ? givenBack : kept;
        t.toFile.push_back(toFile);
        t.whole.push_back(whole);
        t.ratio.push_back(toFile / write);
    }
    QFile::remove(file + QStringLiteral(".written"));
    reportClicks("kept", kept);
    reportClicks("given", givenBack);
    std::fflush(stdout);
    std::_Exit(0);
}

// ---------------------------------------------------------------- parent

using Figures = QMap<QString, double>;

Figures parseReport(const QByteArray &text)
{
    Figures figures;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            figures.insert(QString::fromLatin1(parts[0]), parts[1].toDouble());
    }
    return figures;
}

// Runs this executable with `args` and returns what it reported. A last
// argument "T0" becomes the monotonic clock just before the spawn.
Figures runChild(const QStringList &args)
{
    int fds[2];
    if (pipe(fds) != 0)
        qFatal("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);

    const bool timed = args.last() == QLatin1String("T0");
    std::vector<QByteArray> bytes{QFile::encodeName(QCoreApplication::applicationFilePath())};
    for (qsizetype i = 0; i < args.size(); ++i)
        bytes.push_back(timed && i == args.size() - 1 ? QByteArray(24, '\0') : QFile::encodeName(args[i]));
    std::vector<char *> childArgv;
    for (QByteArray &b : bytes)
        childArgv.push_back(b.data());
    childArgv.push_back(nullptr);
    if (timed)  // read as close to the spawn as it can be
        std::snprintf(bytes.back().data(), size_t(bytes.back().size()), "%lld",
                      static_cast<long long>(monotonicNs()));

    pid_t child = 0;
    const int spawned = posix_spawn(&child, childArgv[0], &actions, nullptr, childArgv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    QByteArray output;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, n);
    close(fds[0]);
    int status = 0;
    if (spawned == 0)
        waitpid(child, &status, 0);
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_app: child %s failed\n", qPrintable(args.join(' ')));
        return {};
    }
    return parseReport(output);
}

struct Size {
    int count;
    QString file;
    double fileMb;
    std::vector<double> startup, program, startupPeak;
    Figures commands, clicks;
};

double exponent(double small, double large, double smallCount, double largeCount)
{
    return std::log(large / small) / std::log(largeCount / smallCount);
}

const char *mark(bool pass)
{
    return pass ? "pass" : "**miss**";
}

const std::array<const char *, CommandCount> commandTitles = {"Add (main)", "Done (main)",  "Set (main)",
                                                              "Add (All)",  "Remove (All)", "Set (All)"};

void printStartupTable(const std::vector<Size> &sizes)
{
    const Size &empty = sizes.front();
    const double emptyStart = median(empty.startup), emptyPeak = median(empty.startupPeak);
    std::printf("### Start-up and memory\n\n");
    std::printf("| objectives | file MB | start-up ms | × empty | above empty ms | in startProgram ms "
                "| peak RSS MB at start-up | peak RSS MB with commands | above empty program MB |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Size &s : sizes) {
        const double start = median(s.startup);
        const double peak = s.commands.value("peak", median(s.startupPeak));
        std::printf("| %d | %.2f | %.1f | %.2f | %.1f | %.1f | %.1f | %s | %.1f |\n", s.count, s.fileMb,
                    start, start / emptyStart, start - emptyStart, median(s.program), median(s.startupPeak),
                    s.commands.contains("peak") ? qPrintable(QString::number(peak, 'f', 1)) : "–",
                    peak - emptyPeak);
    }
    std::printf("\nEmpty-schedule start-up: %.1f ms, peak RSS %.1f MB.\n\n", emptyStart, emptyPeak);
}

void printCommandTable(const std::vector<Size> &sizes)
{
    std::printf("### Commands, median ms from the click until every event it posted is handled "
                "(multiple of one plain write + fdatasync + rename of the file)\n\n");
    std::printf("| objectives | plain write ms |");
    for (const char *title : commandTitles)
        std::printf(" %s |", title);
    std::printf(
        " RSS after 1st command MB | after 100th MB | at rest after 1st MB | at rest after 100th MB "
        "| Done (main) after a rest |\n|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Size &s : sizes) {
        if (s.commands.isEmpty())
            continue;
        const double write = s.commands.value("write");
        std::printf("| %d | %.2f |", s.count, write);
        for (const char *key : commandKeys) {
            const double ms = s.commands.value(QLatin1String(key));
            std::printf(" %.1f (%.1f×) |", ms, ms / write);
        }
        std::printf(" %.1f | %.1f | %.1f | %.1f | %.1f |\n", s.commands.value("rss_first", std::nan("")),
                    s.commands.value("rss_hundredth", std::nan("")),
                    s.commands.value("rss_rested_first", std::nan("")),
                    s.commands.value("rss_rested_hundredth", std::nan("")), s.commands.value("after_rest"));
    }
    std::printf(
        "\nThe resident size is read at once after the command and again after a rest (%d ms idle and "
        "more), when the program gives freed memory back if it has grown more than %lld MB past its "
        "working size, the size at the first rest.\n\n",
        idleBeforeMemoryRelease, static_cast<long long>(residentMarginAboveWorkingSize >> 20));
}

void printPartsTable(const std::vector<Size> &sizes)
{
    std::printf("### Where a command's time goes, median ms of each part alone\n\n");
    std::printf(
        "| objectives | entries due | loadSchedule | saveSchedule | main refresh (load + today's list) "
        "| All refresh (load + list) | All list refill alone | one clock read per objective "
        "| duplicate-name walk |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Size &s : sizes) {
        if (s.commands.isEmpty())
            continue;
        const Figures &f = s.commands;
        std::printf("| %d | %d | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.3f |\n", s.count,
                    int(f.value("today_count")), f.value("load"), f.value("save"), f.value("main_refresh"),
                    f.value("all_refresh"), f.value("all_refill"), f.value("clock_reads"),
                    f.value("name_check"));
    }
    std::printf("\nAdd, Done, Set (main), Remove and Set (All) each run one save, a main refresh and an All "
                "refresh; Add (All) runs one save and a main refresh.\n\n");
}

const Size &sizeWith(const std::vector<Size> &sizes, int count)
{
    return *std::find_if(sizes.begin(), sizes.end(), [count](const Size &s) { return s.count == count; });
}

void printClicksTable(const Size &s)
{
    const Figures &f = s.clicks;
    std::printf("### Clicks at a person's pace at %d objectives: memory kept against given back\n\n",
                s.count);
    std::printf(
        "Add then Done in the main window, each click after a rest of %d ms and more; the rests keep "
        "freed memory (up to the working size and %lld MB) or give it all back, in turn (keep, give, "
        "give, keep). Median [interquartile range] of 60 clicks each way; each click's ratio is to one "
        "plain write + fdatasync + rename of the file, timed right after it.\n\n",
        idleBeforeMemoryRelease + 300, static_cast<long long>(residentMarginAboveWorkingSize >> 20));
    std::printf("| memory at rest | click to the file replaced, ms | / that write | click to every event "
                "handled, ms |\n|---|---:|---:|---:|\n");
    for (const char *policy : {"kept", "given"}) {
        const auto cell = [&](const char *what) {
            const QString key = QLatin1String(policy) + '_' + QLatin1String(what);
            return QStringLiteral("%1 [%2–%3]")
                .arg(f.value(key), 0, 'f', 2)
                .arg(f.value(key + QStringLiteral("_q1")), 0, 'f', 2)
                .arg(f.value(key + QStringLiteral("_q3")), 0, 'f', 2);
        };
        std::printf("| %s | %s | %s | %s |\n",
                    std::strcmp(policy, "kept") == 0 ? "kept warm" : "all given back at every rest",
                    qPrintable(cell("to_file")), qPrintable(cell("ratio")), qPrintable(cell("whole")));
    }
    std::printf("\n");
}

void printGoals(const std::vector<Size> &sizes)
{
    const Size &empty = sizeWith(sizes, 0), &small = sizeWith(sizes, 1000), &large = sizeWith(sizes, 32766),
               &largest = sizes.back();
    const double emptyStart = median(empty.startup);
    const double startRatio = median(large.startup) / emptyStart;
    const double memAbove =
        large.commands.value("peak", median(large.startupPeak)) - median(empty.startupPeak);
    const double peakPerFile = memAbove / large.fileMb;
    const double restedFirst = large.commands.value("rss_rested_first"),
                 restedHundredth = large.commands.value("rss_rested_hundredth");
    const double growth = restedHundredth - restedFirst;
    const auto exponentOf = [&](const char *key) {
        return exponent(small.commands.value(QLatin1String(key)), largest.commands.value(QLatin1String(key)),
                        small.count, largest.count);
    };

    std::printf("### Goals at %d objectives\n\n", large.count);
    std::printf("| figure | measured | goal | |\n|---|---:|---:|---|\n");
    std::printf("| start-up / empty start-up (%.1f / %.1f ms) | %.2f | ≤ 1.3 | %s |\n", median(large.startup),
                emptyStart, startRatio, mark(startRatio <= 1.3));
    std::printf(
        "| start-up growth exponent | %.2f | ≤ 1.05 | %s |\n",
        exponent(median(small.startup), median(largest.startup), small.count, largest.count),
        mark(exponent(median(small.startup), median(largest.startup), small.count, largest.count) <= 1.05));
    std::printf("| peak RSS above the empty program / file size (%.1f MB above, 4× the file is %.1f MB) "
                "| %.2f | ≤ 4 | %s |\n",
                memAbove, 4 * large.fileMb, peakPerFile, mark(peakPerFile <= 4));
    std::printf(
        "| RSS growth at rest from the 1st to the 100th command, MB (%.1f → %.1f) | %.1f | ≤ 5 | %s |\n",
        restedFirst, restedHundredth, growth, mark(growth <= 5));
    const double clickRatio = large.clicks.value("kept_ratio", std::nan(""));
    std::printf(
        "| click to the file replaced / that write, at a person's pace (%.1f ms) | %.2f | ≤ 1.5 | %s |\n",
        large.clicks.value("kept_to_file", std::nan("")), clickRatio, mark(clickRatio <= 1.5));
    const double write = large.commands.value("write");
    const double refreshes = large.commands.value("main_refresh") + large.commands.value("all_refresh");
    std::printf("| both refreshes, ms (main %.1f + All %.1f) | %.1f | < 16 | %s |\n",
                large.commands.value("main_refresh"), large.commands.value("all_refresh"), refreshes,
                mark(refreshes < 16));
    for (int c = 0; c < CommandCount; ++c) {
        const char *key = commandKeys[size_t(c)], *title = commandTitles[size_t(c)];
        const double ms = large.commands.value(QLatin1String(key));
        std::printf("| %s / plain write (with both refreshes) | %.2f | ≤ 2 | %s |\n", title, ms / write,
                    mark(ms / write <= 2));
        std::printf("| %s growth exponent | %.2f | ≤ 1.05 | %s |\n", title, exponentOf(key),
                    mark(exponentOf(key) <= 1.05));
    }
    std::printf("\nGrowth exponents are from %d to %d objectives.\n", small.count, largest.count);
}

// "--generate FILE COUNT" writes the schedule of COUNT objectives the figures
// are measured on, to profile the program on it.
int generateFile(char **argv)
{
    require(replaceFileAtomically(QString::fromLocal8Bit(argv[2]), generatedSchedule(std::atoi(argv[3]))));
    return 0;
}

int parentMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    std::vector<Size> sizes;
    for (int count : {0, 10, 1000, 10000, 32766, 100000, 300000}) {
        const QString folder = dir.filePath(QString::number(count));
        QDir().mkpath(folder);
        const QString file = folder + QStringLiteral("/schedule.ini");
        const QByteArray bytes = generatedSchedule(count);
        require(replaceFileAtomically(file, bytes));
        dateBack(file);  // read by the program started as a child
        sizes.push_back({count, file, double(bytes.size()) / 1e6, {}, {}, {}, {}, {}});
    }

    // Start-up in rounds over all sizes, so that a slow moment of the machine
    // falls on every size alike.
    const int startupRounds = 5;
    for (int round = 0; round < startupRounds; ++round) {
        for (Size &s : sizes) {
            const Figures f = runChild({QStringLiteral("--startup"), s.file, QStringLiteral("T0")});
            s.startup.push_back(f.value("startup", std::nan("")));
            s.program.push_back(f.value("program", std::nan("")));
            s.startupPeak.push_back(f.value("peak", std::nan("")));
        }
    }
    for (Size &s : sizes) {
        if (s.count == 0)
            continue;
        const int runs = s.count <= 1000 ? 15 : s.count <= 10000 ? 9 : s.count <= 32766 ? 7 : 2;
        s.commands = runChild({QStringLiteral("--commands"), s.file, QString::number(runs)});
    }
    // 60 clicks each way: 15 rounds of four.
    Size &realistic =
        *std::find_if(sizes.begin(), sizes.end(), [](const Size &s) { return s.count == 32766; });
    realistic.clicks = runChild({QStringLiteral("--clicks"), realistic.file, QStringLiteral("15")});

    std::printf("## Orvane at scale (offscreen, %s)\n\n",
                qPrintable(QDate::currentDate().toString(Qt::ISODate)));
    printStartupTable(sizes);
    printCommandTable(sizes);
    printPartsTable(sizes);
    printClicksTable(sizeWith(sizes, 32766));
    printGoals(sizes);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc == 4 && std::strcmp(argv[1], "--startup") == 0)
        return startupChild(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--commands") == 0)
        return commandsChild(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--clicks") == 0)
        return clicksChild(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--generate") == 0)
        return generateFile(argv);
    return parentMain(argc, argv);
}
