// Prints how the schedule file's load, save and commands compare with the
// least work the same step could do, for files of six shapes at 1,000 to
// 300,000 objectives: every figure is timed in turn with its baseline, again
// and again, and shown as the median of the ratios with their spread.
//
// - Load: a fresh process loads the file; its baseline is a fresh process that
//   reads the same file whole and splits it into lines.
// - The save of one changed description, and two commands under the file's
//   lock (a Done near the top, which moves every later key up, and an Add at
//   the end), in a fresh process each time: the baseline is writing the bytes
//   the step wrote once more, to a new file in the same folder, with
//   fdatasync and a rename over the old one.
// - The refresh load that follows the Done: against reading and splitting the
//   file in the same process.
// - Peak memory of a fresh process that loads the file and runs one command,
//   above that of the process before the load, over the file's size.
//
// Each repetition starts every step in the same state: the file is put back
// as it was generated and loaded again (neither is timed). The files are
// written at run time into a temporary folder (--in FOLDER; it must be on a
// disk, not a tmpfs, or the syncs cost nothing).
//
// The executable is its own child: "--load FILE", "--bare FILE",
// "--change ORIGINAL WORK" and "--peak ORIGINAL WORK" each report
// "key value" lines.
#include "schedule_generator.h"

#include "storage/schedule_change.h"
#include "storage/schedule_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// ---------------------------------------------------------------- measuring

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double timedMs(const std::function<void()> &work)
{
    const qint64 start = monotonicNs();
    work();
    return double(monotonicNs() - start) / 1e6;
}

// A figure of /proc/self/status ("VmHWM", "VmRSS"), in MB.
double statusMb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nan("");
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toDouble() * 1024 / 1e6;
    }
    return std::nan("");
}

void report(const char *key, double value)
{
    std::printf("%s %.4f\n", key, value);
}

// ---------------------------------------------------------------- baselines and file steps

// The parent's folder of generated files, removed when a step fails, since
// the end of the run that would remove it never comes.
QString generatedFolder;

void fail(const char *what, const QString &path)
{
    std::fprintf(stderr, "bench_schedule_file: %s %s\n", what, qPrintable(path));
    if (!generatedFolder.isEmpty())
        QDir(generatedFolder).removeRecursively();
    std::abort();
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("cannot read", path);
    return file.readAll();
}

// The baseline of a load: the file read whole and split into lines.
void bareReadAndSplit(const QString &path)
{
    const QList<QByteArray> lines = bytesOf(path).split('\n');
    if (lines.isEmpty())
        fail("no lines in", path);
}

// The baseline of a save: `bytes` written once to a new file in the same
// folder, synced and renamed over the file at `path`.
void plainWrite(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path), temp = target + ".plain";
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != ssize_t(bytes.size())
        || ::fdatasync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.constData(), target.constData()) != 0)
        fail("cannot write", path);
}

// Puts `work` back as `original` holds it, synced, through a small buffer so
// that the process's heap is left as it was.
void restore(const QString &original, const QString &work)
{
    static std::vector<char> buffer(1 << 20);
    const QByteArray from = QFile::encodeName(original), to = QFile::encodeName(work), temp = to + ".restore";
    const int in = ::open(from.constData(), O_RDONLY);
    const int out = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0)
        fail("cannot copy", original);
    for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) != 0;) {
        if (n < 0 || ::write(out, buffer.data(), size_t(n)) != n)
            fail("cannot copy", original);
    }
    ::close(in);
    // Dated a minute back, as a file long saved: a fresh file is read twice
    // by the program, to be sure no other program is still writing it.
    const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
    if (::futimens(out, times) != 0 || ::fdatasync(out) != 0 || ::close(out) != 0
        || ::rename(temp.constData(), to.constData()) != 0)
        fail("cannot copy", original);
}

// ---------------------------------------------------------------- children

int loadChild(const QString &file)
{
    ScheduleStore store;
    report("load", timedMs([&] { require(readScheduleFile(store, file)); }));
    report("records", store.count());
    return 0;
}

int bareChild(const QString &file)
{
    report("bare", timedMs([&] { bareReadAndSplit(file); }));
    return 0;
}

// Untimed steps of its own before each timed step, so that the process has
// made such steps before, as the program has after a few commands: buffers
// kept from the save before last and the C library's free lists in their
// usual state.
constexpr int warmUpSteps = 2;

// One step on the file just put back and loaded, timed, then its baseline:
// the bytes it wrote written again. `step(round)` is given the rounds 1 to
// warmUpSteps for the untimed steps, each with a change of its own, and 0
// for the timed one.
void stepWithBaseline(const char *key, const QString &original, const QString &work, ScheduleStore &store,
                      const std::function<void(int round)> &step, const std::function<void()> &after = {})
{
    for (int round = warmUpSteps; round >= 0; --round) {
        restore(original, work);
        require(readScheduleFile(store, work));
        const double ms = timedMs([&] { step(round); });
        if (round > 0)
            continue;
        report(key, ms);
        if (after)
            after();
        const QByteArray written = bytesOf(work);
        report(qPrintable(QLatin1String(key) + QStringLiteral("_base")),
               timedMs([&] { plainWrite(work, written); }));
    }
}

int changeChild(const QString &original, const QString &work)
{
    ScheduleStore store;
    stepWithBaseline("save", original, work, store, [&](int round) {
        store.at(1 + 2 * round).todo = QStringLiteral("Changed by the benchmark");
        require(writeScheduleFile(store, work));
    });
    // The Done, then the load of the refresh that follows it in the program,
    // before anything else touches the file.
    stepWithBaseline(
        "done", original, work, store,
        [&](int round) {
            require(changeScheduleFile(ScheduleChange::remove(store.at(2 + 2 * round).name), work));
        },
        [&] {
            report("refresh", timedMs([&] { require(readScheduleFile(store, work)); }));
            report("refresh_base", timedMs([&] { bareReadAndSplit(work); }));
        });
    stepWithBaseline("add", original, work, store, [&](int round) {
        Objective added{QStringLiteral("Added by the benchmark"), QStringLiteral("Une ligne ✓"),
                        LocalDateTime(QDate(2026, 5, 1))};
        if (round > 0)
            added.name += QStringLiteral(" %1").arg(round);
        require(changeScheduleFile(ScheduleChange::append(added), work));
    });
    return 0;
}

int peakChild(const QString &original, const QString &work)
{
    restore(original, work);
    const double empty = statusMb("VmHWM");
    ScheduleStore store;
    require(readScheduleFile(store, work));
    require(changeScheduleFile(ScheduleChange::remove(store.at(2).name), work));
    require(readScheduleFile(store, work));
    report("peak", statusMb("VmHWM") - empty);
    return 0;
}

// ---------------------------------------------------------------- the files

// The shapes a schedule file comes in. Ours is what a save of ours gives;
// the others are made from it, each differing in one thing.
enum class Shape { Ours, BeforeFirstSave, LowerCaseKeys, InterleavedKeys, QuotedValues, Gap };
const std::array<Shape, 6> allShapes = {Shape::Ours,          Shape::BeforeFirstSave,
                                        Shape::LowerCaseKeys, Shape::InterleavedKeys,
                                        Shape::QuotedValues,  Shape::Gap};

const char *shapeName(Shape shape)
{
    switch (shape) {
    case Shape::Ours: return "ours";
    case Shape::BeforeFirstSave: return "before-first-save";
    case Shape::LowerCaseKeys: return "lower-case-keys";
    case Shape::InterleavedKeys: return "interleaved-keys";
    case Shape::QuotedValues: return "quoted-values";
    case Shape::Gap: return "gap";
    }
    return "?";
}

// A line of one of the three lists: its family (0 Name, 1 Objective, 2 Date)
// and number, or family -1.
struct ListLine {
    int family = -1;
    int number = 0;
    qsizetype equals = 0;  // where the '=' is
};

ListLine listLineOf(const QByteArray &line)
{
    static const std::array<QByteArray, 3> prefixes = {"Name", "Objective", "Date"};
    for (int family = 0; family < 3; ++family) {
        const QByteArray &prefix = prefixes[size_t(family)];
        if (!line.startsWith(prefix))
            continue;
        const qsizetype equals = line.indexOf('=');
        bool ok = false;
        const int number = line.mid(prefix.size(), equals - prefix.size()).toInt(&ok);
        if (equals > prefix.size() && ok)
            return {family, number, equals};
    }
    return {};
}

// Each line keeps its own line end ("\r" before the '\n' that split it).
QByteArray reshaped(const QByteArray &ours, Shape shape, int count)
{
    const int gap = count - count / 10;  // the last tenth lies beyond it
    QList<QByteArray> before, inOrder, after;
    std::array<QList<QByteArray>, 3> families;
    bool begun = false;  // a line of the lists has been seen
    for (QByteArray line : ours.split('\n')) {
        const ListLine key = listLineOf(line);
        if (key.family < 0) {
            (begun ? after : before).append(line);
            continue;
        }
        begun = true;
        if (shape == Shape::Gap && key.number == gap)
            continue;
        if (shape == Shape::LowerCaseKeys)
            line[0] = char(std::tolower(line[0]));
        if (shape == Shape::QuotedValues) {
            const bool cr = line.endsWith('\r');
            line.chop(cr ? 1 : 0);
            line.insert(key.equals + 1, '"').append('"').append(cr ? "\r" : "");
        }
        (shape == Shape::InterleavedKeys ? families[size_t(key.family)] : inOrder).append(line);
    }
    for (qsizetype i = 0; i < families[0].size(); ++i) {
        for (const QList<QByteArray> &family : families) {
            if (i < family.size())
                inOrder.append(family[i]);
        }
    }
    return (before + inOrder + after).join('\n');
}

void writeWhole(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail("cannot write", path);
    file.close();
    dateBack(path);
}

// Writes the file of every shape for `count` objectives into `folder`;
// returns each one's path.
std::vector<QString> writeShapes(const QString &folder, int count, const std::vector<Shape> &shapes)
{
    const QByteArray generated = generatedSchedule(count);
    const QString first = folder + QStringLiteral("/generated.tmp"),
                  ours = folder + QStringLiteral("/saved.tmp");
    writeWhole(first, generated);
    {
        ScheduleStore store;
        require(readScheduleFile(store, first));
        QFile::remove(ours);
        require(writeScheduleFile(store, ours));
    }
    const QByteArray ourBytes = bytesOf(ours);
    std::vector<QString> paths;
    for (Shape shape : shapes) {
        const QString path = folder + '/' + QLatin1String(shapeName(shape)) + QStringLiteral(".ini");
        writeWhole(path, shape == Shape::BeforeFirstSave ? generated : reshaped(ourBytes, shape, count));
        paths.push_back(path);
    }
    QFile::remove(first);
    QFile::remove(ours);
    return paths;
}

// ---------------------------------------------------------------- running children

using Figures = QMap<QString, double>;

Figures runChild(const QStringList &args)
{
    int fds[2];
    if (pipe(fds) != 0)
        fail("no pipe", QString());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<QByteArray> bytes{QFile::encodeName(QCoreApplication::applicationFilePath())};
    for (const QString &arg : args)
        bytes.push_back(QFile::encodeName(arg));
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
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
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("a child failed:", args.join(' '));
    Figures figures;
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            figures.insert(QString::fromLatin1(parts[0]), parts[1].toDouble());
    }
    return figures;
}

// ---------------------------------------------------------------- statistics

double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const double at = q * double(values.size() - 1);
    const size_t low = size_t(at);
    const size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - double(low));
}

double median(const std::vector<double> &values)
{
    return quantile(values, 0.5);
}

// A figure against its baseline, one pair of times for each repetition.
struct Pairs {
    std::vector<double> ms, baseMs;

    void add(double figure, double base)
    {
        ms.push_back(figure);
        baseMs.push_back(base);
    }
    std::vector<double> ratios() const
    {
        std::vector<double> r;
        for (size_t i = 0; i < ms.size(); ++i)
            r.push_back(ms[i] / baseMs[i]);
        return r;
    }
    double ratio() const { return median(ratios()); }
    // "1.42× [1.38–1.51]": the median ratio and its interquartile range.
    QString text() const
    {
        const std::vector<double> r = ratios();
        return QStringLiteral("%1× [%2–%3]")
            .arg(median(r), 0, 'f', 2)
            .arg(quantile(r, 0.25), 0, 'f', 2)
            .arg(quantile(r, 0.75), 0, 'f', 2);
    }
    QString msText() const
    {
        return QStringLiteral("%1 / %2").arg(median(ms), 0, 'f', 2).arg(median(baseMs), 0, 'f', 2);
    }
};

enum Figure { Load, Save, Done, Add, Refresh, FigureCount };
const std::array<const char *, FigureCount> figureKeys = {"load", "save", "done", "add", "refresh"};

struct ShapeRun {
    Shape shape = Shape::Ours;
    double fileMb = 0;
    int records = 0;
    std::array<Pairs, FigureCount> pairs;
    std::vector<double> peakMb;
    double peakPerFile() const { return median(peakMb) / fileMb; }
};

struct SizeRun {
    int count = 0;
    std::vector<ShapeRun> shapes;
};

SizeRun measureSize(const QString &root, int count, const std::vector<Shape> &shapes, int runs)
{
    const QString folder = root + '/' + QString::number(count);
    QDir().mkpath(folder);
    const std::vector<QString> originals = writeShapes(folder, count, shapes);
    SizeRun run{count, {}};
    for (size_t s = 0; s < shapes.size(); ++s)
        run.shapes.push_back({shapes[s], double(QFileInfo(originals[s]).size()) / 1e6, 0, {}, {}});
    const auto workOf = [&](size_t s) { return originals[s] + QStringLiteral(".work"); };

    for (int rep = 0; rep < runs; ++rep) {
        // The shapes in turn, from a different one each time, so that a busy
        // moment of the machine falls on all of them alike.
        for (size_t k = 0; k < shapes.size(); ++k) {
            const size_t s = (k + size_t(rep)) % shapes.size();
            ShapeRun &r = run.shapes[s];
            // Which of the two fresh processes goes first alternates too.
            const QStringList load{QStringLiteral("--load"), originals[s]},
                bare{QStringLiteral("--bare"), originals[s]};
            const Figures first = runChild(rep % 2 ? bare : load), second = runChild(rep % 2 ? load : bare);
            const Figures loaded = rep % 2 ? second : first, read = rep % 2 ? first : second;
            r.records = int(loaded.value("records"));
            r.pairs[Load].add(loaded.value("load"), read.value("bare"));
            const Figures f = runChild({QStringLiteral("--change"), originals[s], workOf(s)});
            for (int figure = Save; figure < FigureCount; ++figure) {
                const QString key = QLatin1String(figureKeys[size_t(figure)]);
                r.pairs[size_t(figure)].add(f.value(key), f.value(key + QStringLiteral("_base")));
            }
        }
    }
    for (int rep = 0; rep < 3; ++rep) {
        for (size_t s = 0; s < shapes.size(); ++s)
            run.shapes[s].peakMb.push_back(
                runChild({QStringLiteral("--peak"), originals[s], workOf(s)}).value("peak"));
    }
    for (size_t s = 0; s < shapes.size(); ++s) {
        for (const QString &path : {originals[s], workOf(s)})
            QFile::remove(path);
    }
    return run;
}

// ---------------------------------------------------------------- printing

const char *mark(bool met)
{
    return met ? "met" : "**missed**";
}

void printSize(const SizeRun &run)
{
    std::printf("\n### %d objectives\n\n", run.count);
    std::printf("| shape | file MB | records | load / read+split (fresh processes) | ms | save of one change "
                "/ write+sync+rename | ms | Done near the top, under the lock / that write | ms | Add at the "
                "end / that write | ms | refresh load after the Done / read+split | ms | peak above empty MB "
                "| peak / file |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const ShapeRun &r : run.shapes) {
        std::printf("| %s | %.2f | %d |", shapeName(r.shape), r.fileMb, r.records);
        for (const Pairs &p : r.pairs)
            std::printf(" %s | %s |", qPrintable(p.text()), qPrintable(p.msText()));
        std::printf(" %.1f | %.2f |\n", median(r.peakMb), r.peakPerFile());
    }
}

double exponent(double small, double large, double smallCount, double largeCount)
{
    return std::log(large / small) / std::log(largeCount / smallCount);
}

// The exponent of each step from one size to the next, and the steepest.
std::vector<double> stepExponents(const std::vector<SizeRun> &runs, size_t shape,
                                  const std::function<double(const ShapeRun &)> &figure)
{
    std::vector<double> steps;
    for (size_t i = 1; i < runs.size(); ++i)
        steps.push_back(exponent(figure(runs[i - 1].shapes[shape]), figure(runs[i].shapes[shape]),
                                 runs[i - 1].count, runs[i].count));
    return steps;
}

double steepest(const std::vector<double> &steps)
{
    return steps.empty() ? std::nan("") : *std::max_element(steps.begin(), steps.end());
}

struct GrowthFigure {
    const char *title;
    std::function<double(const ShapeRun &)> value;
};

std::vector<GrowthFigure> growthFigures()
{
    std::vector<GrowthFigure> figures;
    const std::array<const char *, FigureCount> titles = {"load", "save", "Done", "Add", "refresh load"};
    for (size_t f = 0; f < FigureCount; ++f)
        figures.push_back({titles[f], [f](const ShapeRun &r) { return median(r.pairs[f].ms); }});
    figures.push_back({"peak", [](const ShapeRun &r) { return median(r.peakMb); }});
    figures.push_back(
        {"read+split (load's baseline)", [](const ShapeRun &r) { return median(r.pairs[Load].baseMs); }});
    figures.push_back({"write+sync+rename (save's baseline)",
                       [](const ShapeRun &r) { return median(r.pairs[Save].baseMs); }});
    return figures;
}

void printGrowth(const std::vector<SizeRun> &runs)
{
    if (runs.size() < 2)
        return;
    std::printf(
        "\n### Growth exponents of the median times, each step (log time ratio / log size ratio)\n\n");
    std::printf("| shape | figure |");
    for (size_t i = 1; i < runs.size(); ++i)
        std::printf(" %d → %d |", runs[i - 1].count, runs[i].count);
    std::printf(" steepest |\n|---|---|");
    for (size_t i = 0; i < runs.size(); ++i)
        std::printf("---:|");
    std::printf("\n");
    for (size_t s = 0; s < runs.front().shapes.size(); ++s) {
        for (const GrowthFigure &g : growthFigures()) {
            const std::vector<double> steps = stepExponents(runs, s, g.value);
            std::printf("| %s | %s |", shapeName(runs.front().shapes[s].shape), g.title);
            for (double e : steps)
                std::printf(" %.2f |", e);
            std::printf(" %.2f |\n", steepest(steps));
        }
    }
}

// The goals that the storage alone answers for, at the realistic size.
void printGoals(const std::vector<SizeRun> &runs)
{
    const auto realistic =
        std::find_if(runs.begin(), runs.end(), [](const SizeRun &r) { return r.count == 32766; });
    if (realistic == runs.end())
        return;
    std::printf("\n### Goals at 32,766 objectives (the worst shape, then every shape)\n\n");
    std::printf("| figure | worst | goal | | every shape |\n|---|---:|---:|---|---|\n");
    const auto row = [&](const char *title, double goal,
                         const std::function<double(const ShapeRun &)> &value) {
        double worst = 0;
        const char *worstShape = "";
        QStringList each;
        for (const ShapeRun &r : realistic->shapes) {
            const double v = value(r);
            if (v > worst || worstShape[0] == '\0') {
                worst = v;
                worstShape = shapeName(r.shape);
            }
            each.append(QStringLiteral("%1 %2").arg(QLatin1String(shapeName(r.shape))).arg(v, 0, 'f', 2));
        }
        std::printf("| %s | %.2f (%s) | ≤ %.2f | %s | %s |\n", title, worst, worstShape, goal,
                    mark(worst <= goal), qPrintable(each.join(QStringLiteral(", "))));
    };
    row("load / bare read + split (fresh process)", 1.5,
        [](const ShapeRun &r) { return r.pairs[Load].ratio(); });
    row("save of one change / write + fdatasync + rename of the same bytes", 1.3,
        [](const ShapeRun &r) { return r.pairs[Save].ratio(); });
    row("command under the lock (Done near the top), to the file replaced / that write", 1.5,
        [](const ShapeRun &r) { return r.pairs[Done].ratio(); });
    row("command under the lock (Add at the end), to the file replaced / that write", 1.5,
        [](const ShapeRun &r) { return r.pairs[Add].ratio(); });
    row("peak in a fresh process (load + one command) above empty / file size", 3,
        [](const ShapeRun &r) { return r.peakPerFile(); });
    if (runs.size() < 2)
        return;
    std::printf("\n| growth %d → %d, steepest step | worst | goal | |\n|---|---:|---:|---|\n",
                runs.front().count, runs.back().count);
    for (const GrowthFigure &g : growthFigures()) {
        double worst = 0;
        const char *worstShape = "";
        for (size_t s = 0; s < runs.front().shapes.size(); ++s) {
            const double e = steepest(stepExponents(runs, s, g.value));
            if (e > worst || worstShape[0] == '\0') {
                worst = e;
                worstShape = shapeName(runs.front().shapes[s].shape);
            }
        }
        const bool baseline = std::strstr(g.title, "baseline") != nullptr;
        std::printf("| %s | %.2f (%s) | %s | %s |\n", g.title, worst, worstShape, baseline ? "–" : "≤ 1.05",
                    baseline ? "" : mark(worst <= 1.05));
    }
}

// ---------------------------------------------------------------- the run

struct Options {
    QString folder = QDir::tempPath();
    std::vector<int> sizes{1000, 10000, 32766, 100000, 300000};
    std::vector<Shape> shapes{allShapes.begin(), allShapes.end()};
    int runs = 15;
};

bool parseOptions(const QStringList &args, Options &options)
{
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString &name = args[i], &value = args[i + 1];
        if (name == QLatin1String("--in")) {
            options.folder = value;
        } else if (name == QLatin1String("--runs")) {
            options.runs = std::max(1, value.toInt());
        } else if (name == QLatin1String("--sizes")) {
            options.sizes.clear();
            for (const QString &size : value.split(','))
                options.sizes.push_back(size.toInt());
        } else if (name == QLatin1String("--shapes")) {
            options.shapes.clear();
            for (const QString &wanted : value.split(',')) {
                for (Shape shape : allShapes) {
                    if (wanted == QLatin1String(shapeName(shape)))
                        options.shapes.push_back(shape);
                }
            }
        } else {
            return false;
        }
    }
    return args.size() % 2 == 1 && !options.shapes.empty() && !options.sizes.empty();
}

int parentMain()
{
    Options options;
    if (!parseOptions(QCoreApplication::arguments(), options)) {
        std::fprintf(stderr, "usage: bench_schedule_file [--in FOLDER] [--runs N] [--sizes 1000,32766,...] "
                             "[--shapes ours,before-first-save,lower-case-keys,interleaved-keys,"
                             "quoted-values,gap]\n");
        return 2;
    }
    QTemporaryDir dir(options.folder + QStringLiteral("/bench_schedule_file-XXXXXX"));
    if (!dir.isValid())
        fail("no temporary folder in", options.folder);
    generatedFolder = dir.path();
    std::vector<SizeRun> runs;
    for (int count : options.sizes) {
        runs.push_back(measureSize(dir.path(), count, options.shapes, options.runs));
        std::fprintf(stderr, "bench_schedule_file: %d objectives measured\n", count);
    }
    std::printf("## The schedule file: each figure against its baseline, median of %d interleaved pairs "
                "[interquartile range]; times are median ms, figure / baseline\n",
                options.runs);
    for (const SizeRun &run : runs)
        printSize(run);
    printGoals(runs);
    printGrowth(runs);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto is = [&](const char *mode, int args) {
        return argc == args && std::strcmp(argv[1], mode) == 0;
    };
    const auto arg = [&](int i) { return QString::fromLocal8Bit(argv[i]); };
    if (is("--load", 3))
        return loadChild(arg(2));
    if (is("--bare", 3))
        return bareChild(arg(2));
    if (is("--change", 4))
        return changeChild(arg(2), arg(3));
    if (is("--peak", 4))
        return peakChild(arg(2), arg(3));
    return parentMain();
}
