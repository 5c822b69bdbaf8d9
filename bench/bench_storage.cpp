// Prints, for schedules of 1,000 to 300,000 objectives, the median time of a
// load, a save and a command (a Done near the top: the file changed under its
// lock, then loaded again as the windows do), each against its baseline
// measured in the same run; the growth exponents; the resident size after the
// first and the hundredth command; and the peak memory of a fresh process that
// loads the file and runs one command, above that of an empty process.
//
// Then the same at 32,766 objectives for a file whose descriptions are all
// in quotes ("--quoted": that figure alone).
//
// The executable is its own child: "--peak FILE" loads FILE, runs one command
// and reports its memory.
#include "schedule_generator.h"

#include "platform/file_io.h"
#include "storage/schedule_change.h"
#include "storage/schedule_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

double medianMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A figure of /proc/self/status ("VmRSS", "VmHWM"), in MB.
double statusMb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nan("");
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field) && line.size() > qsizetype(std::strlen(field))
            && line[std::strlen(field)] == ':')
            return line.mid(qsizetype(std::strlen(field)) + 1).trimmed().split(' ').first().toDouble()
                   / 1024.0;
    }
    return std::nan("");
}

// The baseline of a load: the file read whole and split into lines.
void bareReadAndSplit(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.isEmpty())
        std::abort();
}

// The baseline of a save: the same bytes written once to a new file in the
// same folder, synced and renamed over the old one.
void plainWrite(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path), temp = target + ".plain";
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != ssize_t(bytes.size())
        || ::fdatasync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.constData(), target.constData()) != 0)
        std::abort();
}

struct CommandTimes {
    double changeMs, refreshMs;
};

// One command of the program on the file at `path`: Done on the second
// objective (every key behind it moves up), or, every other time, an Add at
// the end, so that the file keeps its size; then the load of a refresh.
CommandTimes command(const QString &path, ScheduleStore &store, int round)
{
    const ScheduleChange change =
        round % 2 == 0 ? ScheduleChange::remove(store.at(2).name)
                       : ScheduleChange::append(Objective{QStringLiteral("Added %1").arg(round),
                                                          QStringLiteral("Une ligne ✓"),
                                                          LocalDateTime(QDate(2026, 5, 1))});
    QElapsedTimer timer;
    timer.start();
    require(changeScheduleFile(change, path));
    const qint64 changed = timer.nsecsElapsed();
    require(readScheduleFile(store, path));
    return {double(changed) / 1e6, double(timer.nsecsElapsed() - changed) / 1e6};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int peakChild(const QString &path)
{
    const double empty = statusMb("VmHWM");
    ScheduleStore store;
    require(readScheduleFile(store, path));
    command(path, store, 0);
    std::printf("%.3f\n", statusMb("VmHWM") - empty);
    return 0;
}

// The peak of a fresh process that loads `path` and runs one command, above
// the peak it had before the load.
double freshPeakMb(const QString &path)
{
    int fds[2];
    if (pipe(fds) != 0)
        return std::nan("");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath()), flag("--peak"),
               file = QFile::encodeName(path);
    char *argv[] = {self.data(), flag.data(), file.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    QByteArray output;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, n);
    close(fds[0]);
    if (spawned == 0)
        waitpid(child, nullptr, 0);
    return output.trimmed().isEmpty() ? std::nan("") : output.trimmed().toDouble();
}

struct Row {
    int count = 0;
    double fileMb = 0, bareMs = 0, loadMs = 0, againMs = 0, writeMs = 0, firstSaveMs = 0, saveMs = 0,
           commandMs = 0, refreshMs = 0;
    double peakMb = 0, rssFirstMb = std::nan(""), rssHundredthMb = std::nan("");
};

Row measure(const QString &folder, int count)
{
    const QString path = folder + "/schedule.ini";
    const QByteArray bytes = generatedSchedule(count);
    require(replaceFileAtomically(path, bytes));
    // A second file that differs in one byte, so that alternate loads read
    // bytes they have not just seen: every such load parses the file.
    const QString other = folder + "/other.ini";
    require(replaceFileAtomically(other, QByteArray(bytes).replace("Name1=", "Name1=_")));
    const int runs = count > 100000 ? 3 : count > 10000 ? 7 : 15;

    Row row;
    row.count = count;
    row.fileMb = double(bytes.size()) / 1e6;
    row.bareMs = medianMs(runs, [&] { bareReadAndSplit(path); });
    ScheduleStore store;
    int alternate = 0;
    row.loadMs = medianMs(runs, [&] { require(readScheduleFile(store, ++alternate % 2 ? other : path)); });
    require(readScheduleFile(store, path));
    row.againMs = medianMs(runs, [&] { require(readScheduleFile(store, path)); });
    // The first save of a file written elsewhere adds the record of its
    // dates' form and works out once which values are written as they were
    // read; it is timed apart, the saves after it are the ones the program
    // makes from then on.
    store.at(1).todo = QStringLiteral("first save");
    QElapsedTimer first;
    first.start();
    require(writeScheduleFile(store, path));
    row.firstSaveMs = double(first.nsecsElapsed()) / 1e6;
    // Each save changes one description, so every save really writes the
    // file; the file is the one last loaded or saved, as in the program.
    int round = 0;
    row.saveMs = medianMs(runs, [&] {
        store.at(1).todo = QString::number(++round);
        require(writeScheduleFile(store, path));
    });
    const QByteArray saved = readFileBytes(path).bytes;
    row.writeMs = medianMs(runs, [&] { plainWrite(path, saved); });

    require(readScheduleFile(store, path));
    round = 0;
    std::vector<double> changes, refreshes;
    for (int i = 0; i < runs + runs % 2; ++i) {
        const CommandTimes times = command(path, store, round++);
        changes.push_back(times.changeMs);
        refreshes.push_back(times.refreshMs);
    }
    row.commandMs = median(changes);
    row.refreshMs = median(refreshes);
    if (count <= 32766) {
        command(path, store, round++);
        row.rssFirstMb = statusMb("VmRSS");
        for (int i = 1; i < 100; ++i)
            command(path, store, round++);
        row.rssHundredthMb = statusMb("VmRSS");
    }
    store.clear();
    require(replaceFileAtomically(path, bytes));
    row.peakMb = freshPeakMb(path);
    QFile::remove(other);
    QFile::remove(path);
    return row;
}

// A file of `count` objectives whose descriptions are all in quotes (as an
// editor by hand may leave them), or as the program writes them.
QByteArray scheduleWithDescriptions(int count, bool quoted)
{
    const QByteArray bytes = generatedSchedule(count);
    if (!quoted)
        return bytes;
    QByteArray out;
    out.reserve(bytes.size() + 2 * qsizetype(count) + 64);
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        if (line.startsWith("Objective")) {
            const qsizetype equals = line.indexOf('=');
            out += line.first(equals + 1) + '"' + line.sliced(equals + 1).chopped(1) + "\"\r\n";
        } else {
            out += line + '\n';
        }
    }
    return out;
}

// The median of the ratios, with the lowest and the highest.
void printRatios(const char *what, std::vector<double> ratios)
{
    std::sort(ratios.begin(), ratios.end());
    std::printf("| %s | %.2f | %.2f-%.2f |\n", what, ratios[ratios.size() / 2], ratios.front(),
                ratios.back());
}

// Saves and commands over a file of 32,766 objectives, each against the
// write+sync+rename of the same bytes right after it, with the descriptions
// quoted and as the program writes them: a quoted description that did not
// change keeps its bytes, so it costs a save no more than any other.
void printQuotedValues(const QString &folder)
{
    const int count = 32766, runs = 15;
    std::printf("\n| 32,766 objectives | median ratio to write+sync+rename | lowest-highest of %d |\n"
                "|---|---:|---:|\n",
                runs);
    for (const bool quoted : {false, true}) {
        const QString path = folder + "/quoted.ini";
        require(replaceFileAtomically(path, scheduleWithDescriptions(count, quoted)));
        forgetLastScheduleFile();
        ScheduleStore store;
        require(readScheduleFile(store, path));
        store.at(3).todo = QStringLiteral("the first save records the dates' form");
        require(writeScheduleFile(store, path));
        std::vector<double> saves, commands;
        for (int round = 0; round < runs; ++round) {
            store.at(1).todo = QString::number(round);
            const double save = medianMs(1, [&] { require(writeScheduleFile(store, path)); });
            const QByteArray saved = readFileBytes(path).bytes;
            saves.push_back(save / medianMs(1, [&] { plainWrite(path, saved); }));
            require(readScheduleFile(store, path));
            const double change = command(path, store, round).changeMs;
            const QByteArray changed = readFileBytes(path).bytes;
            commands.push_back(change / medianMs(1, [&] { plainWrite(path, changed); }));
            require(readScheduleFile(store, path));
        }
        printRatios(quoted ? "save, descriptions quoted" : "save, descriptions unquoted", saves);
        printRatios(quoted ? "command, descriptions quoted" : "command, descriptions unquoted", commands);
        QFile::remove(path);
    }
}

double exponent(double small, double large, double smallCount, double largeCount)
{
    return std::log(large / small) / std::log(largeCount / smallCount);
}

void printExponents(const std::vector<Row> &rows)
{
    const auto line = [&](const char *what, double Row::*figure) {
        double worst = 0;
        for (size_t i = 1; i < rows.size(); ++i)
            worst = std::max(
                worst, exponent(rows[i - 1].*figure, rows[i].*figure, rows[i - 1].count, rows[i].count));
        std::printf(
            "| %s | %.2f | %.2f |\n", what,
            exponent(rows.front().*figure, rows.back().*figure, rows.front().count, rows.back().count),
            worst);
    };
    std::printf("\n| growth exponent | %d -> %d | steepest step |\n|---|---:|---:|\n", rows.front().count,
                rows.back().count);
    line("load", &Row::loadMs);
    line("save", &Row::saveMs);
    line("command", &Row::commandMs);
    line("peak memory", &Row::peakMb);
    // The baselines themselves do not grow in proportion on a real machine
    // (caches, page faults): their own exponents, for comparison.
    line("read+split (baseline of the load)", &Row::bareMs);
    line("write+sync+rename (baseline of save and command)", &Row::writeMs);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--peak") == 0)
        return peakChild(QString::fromLocal8Bit(argv[2]));
    QTemporaryDir dir(QDir::currentPath() + "/bench_storage-XXXXXX");
    if (argc == 2 && std::strcmp(argv[1], "--quoted") == 0) {
        printQuotedValues(dir.path());
        return 0;
    }
    std::vector<Row> rows;
    for (int count : {1000, 10000, 32766, 100000, 300000})
        rows.push_back(measure(dir.path(), count));

    std::printf("| objectives | file MB | read+split ms | load ms | load/read | load of the same bytes ms "
                "| write+sync+rename ms | first save ms | save ms | save/write | command ms | command/write "
                "| refresh load ms "
                "| fresh peak MB | peak/file | RSS after 1st command MB | after 100th MB |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Row &r : rows)
        std::printf(
            "| %d | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f "
            "| %.1f | %.2f | %.1f | %.1f |\n",
            r.count, r.fileMb, r.bareMs, r.loadMs, r.loadMs / r.bareMs, r.againMs, r.writeMs, r.firstSaveMs,
            r.saveMs, r.saveMs / r.writeMs, r.commandMs, r.commandMs / r.writeMs, r.refreshMs, r.peakMb,
            r.peakMb / r.fileMb, r.rssFirstMb, r.rssHundredthMb);
    printExponents(rows);
    std::printf("\nA command is a Done near the top (every later key moves up) or an Add, made in the file "
                "under its lock (load, change, save); the refresh load is the load that follows it.\n");
    printQuotedValues(dir.path());
    return 0;
}
