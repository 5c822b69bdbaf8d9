// Prints, for schedules of 10 to 32,766 objectives, the median time of a load,
// a save and two baselines, the growth exponent and the peak memory of a load.
#include "schedule_generator.h"

#include "platform/file_io.h"
#include "storage/schedule_file.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// Peak resident memory of one load, above what the process held before it, in a fresh child.
double loadPeakMb(const QString &path)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        ScheduleStore store;
        require(readScheduleFile(store, path));
        getrusage(RUSAGE_SELF, &after);
        const double mb = double(after.ru_maxrss - before.ru_maxrss) / 1024.0;
        (void)!write(pipeFds[1], &mb, sizeof mb);
        _exit(0);
    }
    double mb = -1;
    (void)!read(pipeFds[0], &mb, sizeof mb);
    waitpid(child, nullptr, 0);
    close(pipeFds[0]);
    close(pipeFds[1]);
    return mb;
}

struct Row {
    int count;
    double fileMb, loadMs, againMs, baselineMs, saveMs, writeMs, peakMb;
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
    const int runs = count > 10000 ? 7 : 15;

    Row row{count, double(bytes.size()) / 1e6, 0, 0, 0, 0, 0, 0};
    ScheduleStore store;
    int alternate = 0;
    row.loadMs = medianMs(runs, [&] { require(readScheduleFile(store, ++alternate % 2 ? other : path)); });
    require(readScheduleFile(store, path));
    row.againMs = medianMs(runs, [&] { require(readScheduleFile(store, path)); });
    row.baselineMs = medianMs(runs, [&] {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QList<QByteArray> lines = file.readAll().split('\n');
        if (lines.isEmpty())
            std::abort();
    });
    // Each save changes one description, so every save really writes the file;
    // the file is the one last loaded or saved, as in the program.
    int round = 0;
    row.saveMs = medianMs(runs, [&] {
        store.at(1).todo = QString::number(++round);
        require(writeScheduleFile(store, path));
    });
    const QByteArray saved = readFileBytes(path).bytes;
    row.writeMs = medianMs(runs, [&] {
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(saved);
        file.commit();
    });
    row.peakMb = loadPeakMb(path);
    return row;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    std::vector<Row> rows;
    for (int count : {10, 1000, 10000, 32766})
        rows.push_back(measure(dir.path(), count));

    std::printf("| objectives | file MB | load ms | baseline ms | load/baseline | load of the same bytes ms "
                "| save ms | write+rename ms | save/write | load peak MB | peak/file |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Row &r : rows)
        std::printf("| %d | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.1f | %.2f |\n", r.count,
                    r.fileMb, r.loadMs, r.baselineMs, r.loadMs / r.baselineMs, r.againMs, r.saveMs, r.writeMs,
                    r.saveMs / r.writeMs, r.peakMb, r.peakMb / r.fileMb);
    const Row &small = rows[1], &large = rows[3];
    const double sizes = std::log(double(large.count) / small.count);
    std::printf("\ngrowth exponent 1,000 -> 32,766: load %.2f, save %.2f\n",
                std::log(large.loadMs / small.loadMs) / sizes, std::log(large.saveMs / small.saveMs) / sizes);
    return 0;
}
