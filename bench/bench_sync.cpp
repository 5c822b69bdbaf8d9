// orvane-sync against a local Radicale at schedule size: the first sync into
// an empty collection, a sync with nothing changed, one change on either side,
// and the service's memory while idle. Each figure is timed beside a bare HTTP
// client sending the request that does the same work on the server (the
// baseline), interleaved, and printed as the median ratio with its spread.
// Usage: bench_sync [objectives=32766] [repeats=5]
// Needs Debian's radicale (python3 -m radicale).
#include "schedule_generator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <vector>

namespace {

const QByteArray user = "bench", password = "bench-password";

// Status stays 0 when no HTTP answer came at all, because the reply then has no status attribute
// and toInt() gives 0; callers can tell that apart from a refusal such as 404.
struct Answer {
    int status = 0;
    QByteArray body;
};

// The baseline: one bare request, waiting for its answer.
Answer request(QNetworkAccessManager &net, const QByteArray &verb, const QUrl &url,
               const QByteArray &body = {}, const QByteArray &contentType = "application/xml",
               const QByteArray &depth = {})
{
    // Runs a local event loop until the reply finishes, so callers can time it like a plain
    // blocking call. An empty `depth` sends no Depth header; the PROPFIND passes 0 (the collection
    // itself) and the REPORTs pass 1 (its members as well).
    QNetworkRequest r(url);
    r.setRawHeader("Authorization", "Basic " + (user + ':' + password).toBase64());
    r.setRawHeader("Content-Type", contentType);
    if (!depth.isEmpty())
        r.setRawHeader("Depth", depth);
    // Half an hour, because the PUT of a whole collection can keep the server busy for a long time
    // before it answers; a short limit would abort the baseline.
    r.setTransferTimeout(30 * 60 * 1000);
    QNetworkReply *reply = net.sendCustomRequest(r, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return a;
}

int freePort()
{
    // Listening on port 0 makes the system choose an unused port. The probe closes when it goes
    // out of scope on return, which releases the port for Radicale to bind.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Owns the temporary folder, the Radicale process and the environment of the sync. `dir` is
// declared first and so destroyed last: the folder is removed only after the destructor body has
// stopped the server that stores its files there.
struct Bench {
    QTemporaryDir dir;
    QString app, exe, schedule;
    int port = 0;
    QProcess radicale;
    QNetworkAccessManager net;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    int collections = 0;

    QUrl collectionUrl(const QString &name) const
    {
        return QUrl(
            QStringLiteral("http://127.0.0.1:%1/%2/%3/").arg(port).arg(QString::fromLatin1(user), name));
    }

    void start(const QString &built)
    {
        app = dir.filePath(QStringLiteral("app"));
        QDir().mkpath(app);
        exe = app + QStringLiteral("/orvane-sync");
        // The program runs from a copy in the folder that holds schedule.ini: neither its
        // arguments, nor the environment set below, nor sync.conf names the schedule's path, so
        // keep the two side by side.
        QFile::copy(built, exe);
        schedule = app + QStringLiteral("/schedule.ini");
        QFile users(dir.filePath(QStringLiteral("users")));
        users.open(QIODevice::WriteOnly);
        users.write(user + ':' + password + '\n');
        users.close();
        // The same password as in the server's users file, but alone on its line; pointAt() names
        // this file in sync.conf.
        QFile pw(dir.filePath(QStringLiteral("password")));
        pw.open(QIODevice::WriteOnly);
        pw.write(password + '\n');
        pw.close();
        ::chmod(QFile::encodeName(pw.fileName()).constData(), 0600);
        port = freePort();
        radicale.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        radicale.start(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-m"), QStringLiteral("radicale"), QStringLiteral("--server-hosts"),
             QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--storage-filesystem-folder"),
             dir.filePath(QStringLiteral("storage")), QStringLiteral("--auth-type"),
             QStringLiteral("htpasswd"), QStringLiteral("--auth-htpasswd-filename"), users.fileName(),
             QStringLiteral("--auth-htpasswd-encryption"), QStringLiteral("plain"),
             QStringLiteral("--logging-level"), QStringLiteral("warning")});
        // Radicale needs a moment before it accepts connections. A refused connection gives status
        // 0 and a ready server 207 (Multi-Status), so the loop polls with pauses of 100 ms, at
        // most 100 times.
        for (int i = 0; i < 100; ++i) {
            if (request(net, "PROPFIND", collectionUrl({}), {}, "application/xml", "0").status == 207)
                break;
            QThread::msleep(100);
        }
        // Configuration and state go into the temporary folder, under the same paths that
        // pointAt() writes and clears; change them together.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    }

    ~Bench()
    {
        radicale.terminate();
        radicale.waitForFinished(5000);
    }

    // A new empty task collection, the sync pointed at it, its state forgotten.
    QUrl freshCollection()
    {
        // The counter makes the names predictable: the first call creates tasks-1, the second
        // tasks-2. main() relies on this when it builds the URL of tasks-1 again.
        const QUrl url = collectionUrl(QStringLiteral("tasks-%1").arg(++collections));
        const QByteArray body = "<?xml version=\"1.0\"?><C:mkcalendar xmlns:D=\"DAV:\" "
                                "xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:set><D:prop>"
                                "<C:supported-calendar-component-set><C:comp name=\"VTODO\"/>"
                                "</C:supported-calendar-component-set></D:prop></D:set></C:mkcalendar>";
        request(net, "MKCALENDAR", url, body);
        return url;
    }

    void pointAt(const QUrl &url)
    {
        QDir().mkpath(dir.filePath(QStringLiteral("config/orvane")));
        QFile conf(dir.filePath(QStringLiteral("config/orvane/sync.conf")));
        conf.open(QIODevice::WriteOnly | QIODevice::Truncate);
        conf.write("[Sync]\nUrl=" + url.toString().toUtf8() + "\nUser=" + user
                   + "\nPasswordFile=" + dir.filePath(QStringLiteral("password")).toUtf8() + "\n");
        conf.close();
        // Without saved state the next run is a first sync again, even against a collection that
        // is already full. Calling this between timed rounds would therefore change what they
        // measure.
        QDir(dir.filePath(QStringLiteral("state"))).removeRecursively();
    }

    // Runs `orvane-sync --once`: its time in seconds, and its summary line.
    double syncOnce(QString *summary = nullptr)
    {
        // The time covers the whole life of the process, start and exit included, whereas the bare
        // client is already running when its requests are timed. A non-zero exit code ends the
        // benchmark, so a failed sync never enters the figures.
        QProcess sync;
        sync.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        sync.start(exe, {QStringLiteral("--once")});
        sync.waitForFinished(60 * 60 * 1000);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const QString out = QString::fromUtf8(sync.readAllStandardOutput()).trimmed();
        if (sync.exitCode() != 0) {
            std::fprintf(stderr, "orvane-sync failed: %s\n", sync.readAllStandardError().constData());
            std::exit(1);
        }
        if (summary)
            *summary = out;
        return seconds;
    }
};

// Takes a copy, so sorting leaves the caller's rounds in order. With an even count it returns the
// upper of the two middle values: {1, 2, 3, 4} gives index 2, which is 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Both lists must be non-empty and of equal length, since entry i of each comes from the same
// round. Ratios are taken per round and then reduced to their median, which can differ from the
// ratio of the two medians: ours {2, 9, 4} over bare {1, 3, 4} gives ratios 2, 3 and 1, so 2.00,
// while the medians give 4 / 3.
void report(const char *figure, const std::vector<double> &ours, const std::vector<double> &bare)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size(); ++i)
        ratios.push_back(ours[i] / bare[i]);
    std::printf("%-44s ours %8.3f s (%.3f-%.3f)  bare %8.3f s  ratio %.2f (%.2f-%.2f)\n", figure,
                median(ours), *std::min_element(ours.begin(), ours.end()),
                *std::max_element(ours.begin(), ours.end()), median(bare), median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    // Shows each result at once even when the output goes to a pipe or a file, where stdout is
    // buffered in blocks.
    std::fflush(stdout);
}

// The whole collection as one calendar, as the first sync sends it.
QByteArray wholeCollection(int count)
{
    // Each task gets its own random UID, because tasks that shared one would count as the same
    // item. The comma in the description is escaped as iCalendar text requires.
    QByteArray body = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n";
    for (int i = 1; i <= count; ++i) {
        body += "BEGIN:VTODO\r\nUID:" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces)
                + "\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Objective " + QByteArray::number(i)
                + "\r\nDESCRIPTION:Ask about the Tuesday slot and bring the insurance card\\, the old one "
                  "expired in March last year\r\nDUE:20260304T173000\r\nSTATUS:NEEDS-ACTION\r\nEND:VTODO\r\n";
    }
    return body + "END:VCALENDAR\r\n";
}

// An empty token asks for every member of the collection, a token from an earlier answer only for
// what changed since. calendar-data is requested too, so the answer carries the full text of those
// tasks and not just their tags.
QByteArray syncReport(const QByteArray &token)
{
    return "<?xml version=\"1.0\"?><D:sync-collection xmlns:D=\"DAV:\" "
           "xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
           "<D:sync-token>"
           + token
           + "</D:sync-token><D:sync-level>1</D:sync-level><D:prop><D:getetag/><C:calendar-data/>"
             "</D:prop></D:sync-collection>";
}

QByteArray tokenOf(const QByteArray &body)
{
    // Accepts any namespace prefix: both <sync-token>t1< and <D:sync-token>t1< give "t1". Without
    // a match the result is empty, which syncReport() would turn into a request for everything.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("<[^>]*sync-token>([^<]*)<")).match(QString::fromUtf8(body));
    return m.captured(1).toUtf8();
}

// The first task's path in a collection listing.
QString firstTask(const QByteArray &listing)
{
    // The .ics ending skips the collection's own href, which ends in a slash.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("<[^>]*href>([^<]*\\.ics)<")).match(QString::fromUtf8(listing));
    return m.captured(1);
}

// Reads the number from a line such as "VmRSS:  12345 kB", giving 12345; the result is 0 if the
// process is gone.
long residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    status.open(QIODevice::ReadOnly);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+)")).match(QString::fromLatin1(status.readAll()));
    return m.captured(1).toLong();
}

}  // namespace

int main(int argc, char *argv[])
{
    // request() needs this object for its event loop, so it must exist before bench.start() sends
    // the first one.
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 32766;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
    Bench bench;
    bench.start(QStringLiteral(ORVANE_SYNC_EXE));
    const QByteArray file = generatedSchedule(count);
    std::printf("bench_sync: %d objectives, schedule %.1f MB, %d repeats, Radicale on port %d\n", count,
                double(file.size()) / 1e6, repeats, bench.port);

    // The first sync takes minutes at full size: one run of each.
    std::vector<double> ours, bare;
    {
        const QUrl target = bench.freshCollection();
        bench.pointAt(target);
        QFile out(bench.schedule);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(file);
        out.close();
        QString summary;
        ours.push_back(bench.syncOnce(&summary));
        std::printf("  first sync: %s\n", qPrintable(summary));
        // The baseline gets an empty collection of its own, since the first is now full. It is
        // created before the timer starts, so only the PUT counts.
        const QUrl other = bench.freshCollection();
        QElapsedTimer timer;
        timer.start();
        request(bench.net, "PUT", other, wholeCollection(count), "text/calendar");
        bare.push_back(double(timer.nsecsElapsed()) / 1e9);
        report("first sync into an empty collection", ours, bare);
        bench.pointAt(target);  // the synced collection from here on, state rebuilt by one sync
        // Left untimed; otherwise the first round below would include rebuilding the state.
        bench.syncOnce();
    }

    const QUrl target = bench.collectionUrl(QStringLiteral("tasks-1"));
    // This token stays fixed for the rest of the run, so the later baseline reports return
    // everything changed since this point, not just the last round's change.
    const QByteArray token =
        tokenOf(request(bench.net, "REPORT", target, syncReport({}), "application/xml", "1").body);
    ours.clear();
    bare.clear();
    QString summary;
    // Ours and the baseline alternate, so a slow spell of the machine tends to fall on both sides
    // of a ratio.
    for (int i = 0; i < repeats; ++i) {
        ours.push_back(bench.syncOnce(&summary));
        QElapsedTimer timer;
        timer.start();
        const QByteArray now =
            tokenOf(request(bench.net, "REPORT", target, syncReport(token), "application/xml", "1").body);
        bare.push_back(double(timer.nsecsElapsed()) / 1e9);
        static_cast<void>(now);
    }
    std::printf("  nothing changed: %s\n", qPrintable(summary));
    report("sync with nothing changed", ours, bare);

    // One change in the file, to the server.
    ours.clear();
    bare.clear();
    const QString first =
        firstTask(request(bench.net, "REPORT", target, syncReport({}), "application/xml", "1").body);
    // The href is used as a path, so scheme, host and port come from the collection's URL.
    QUrl firstUrl = target;
    firstUrl.setPath(first);
    for (int i = 0; i < repeats; ++i) {
        QFile in(bench.schedule);
        in.open(QIODevice::ReadOnly);
        QByteArray text = in.readAll();
        in.close();
        // The equals sign keeps Objective10 and the like from matching. The name with its sign is
        // 11 characters long, so the "x" lands at the start of the value: "abc" becomes "xabc",
        // then "xxabc", a real change in every round.
        const qsizetype at = text.indexOf("Objective1=");
        text.insert(at + 11, "x");
        QFile out(bench.schedule);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(text);
        out.close();
        ours.push_back(bench.syncOnce(&summary));
        // Fetched before the timer starts: the baseline is one report and one write, and this body
        // only supplies what to write.
        const QByteArray task = request(bench.net, "GET", firstUrl).body;
        QElapsedTimer timer;
        timer.start();
        request(bench.net, "REPORT", target, syncReport(token), "application/xml", "1");
        request(bench.net, "PUT", firstUrl, task, "text/calendar");
        bare.push_back(double(timer.nsecsElapsed()) / 1e9);
        bench.syncOnce();  // takes in the baseline's own write
    }
    std::printf("  one change here: %s\n", qPrintable(summary));
    report("one change in the file, to the server", ours, bare);

    // One change on the server, to the file.
    ours.clear();
    bare.clear();
    for (int i = 0; i < repeats; ++i) {
        // Read anew each round, so the "y" is added to the current summary and every PUT differs
        // from the one before. Both requests stay outside the timings, as they only set up the
        // change.
        QByteArray task = request(bench.net, "GET", firstUrl).body;
        task.replace("SUMMARY:", "SUMMARY:y");
        request(bench.net, "PUT", firstUrl, task, "text/calendar");
        ours.push_back(bench.syncOnce(&summary));
        QElapsedTimer timer;
        timer.start();
        request(bench.net, "REPORT", target, syncReport(token), "application/xml", "1");
        bare.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    std::printf("  one change there: %s\n", qPrintable(summary));
    report("one change on the server, to the file", ours, bare);

    // The service, idle after its first sync.
    QProcess service;
    service.setProcessEnvironment(bench.env);
    service.setProcessChannelMode(QProcess::ForwardedChannels);
    // Without --once the process keeps running. The sleep gives its first sync time to end, so
    // that the memory read afterwards is that of the idle service.
    service.start(bench.exe, {});
    service.waitForStarted();
    QThread::sleep(20);
    QCoreApplication::processEvents();
    // Must come before terminate(), because the /proc entry disappears with the process. The
    // figure is in units of 1024 bytes, hence the factor below: 20,000 KB over a file of 4,000,000
    // bytes prints 5.12.
    const long kb = residentKb(service.processId());
    std::printf("%-44s %ld KB resident, %.2f times the file (%.1f MB)\n", "idle service", kb,
                double(kb) * 1024 / double(file.size()), double(file.size()) / 1e6);
    service.terminate();
    service.waitForFinished(10000);
    return 0;
}
