// Where the password may go and where it comes from, the settings file, the
// state kept between syncs, and the server's WebDAV answers.
#include "sync/dav_xml.h"
#include "sync/sync_settings.h"
#include "sync/sync_state.h"

#include "../unit/case_name.h"
#include "test_print.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Address {
    const char *url;
    bool accepted;
};
void PrintTo(const Address &row, std::ostream *out)
{
    *out << row.url;
}

class ServerUrl : public testing::TestWithParam<Address> {};

TEST_P(ServerUrl, TakesHttpsAndPlainHttpToThisMachineOnly)
{
    const Result<> checked = checkServerUrl(QUrl(QString::fromUtf8(GetParam().url)));
    EXPECT_EQ(checked.ok(), GetParam().accepted) << qPrintable(checked.reason());
    if (!checked.ok()) {
        EXPECT_FALSE(checked.reason().isEmpty());
    }
}

const Address addresses[] = {
    {"https://dav.example.org/u/tasks/", true},
    {"https://dav.example.org:8443/remote.php/dav/calendars/u/tasks/", true},
    {"http://127.0.0.1:5232/u/tasks/", true},
    {"http://127.8.9.10/u/tasks/", true},
    {"http://localhost:5232/u/tasks/", true},
    {"http://LOCALHOST/u/", true},
    {"http://[::1]:5232/u/tasks/", true},
    {"http://dav.example.org/u/tasks/", false},
    {"http://192.168.1.2/u/tasks/", false},
    {"http://127.0.0.1.example.org/u/", false},
    {"http://localhost.example.org/u/", false},
    {"http://128.0.0.1/u/", false},
    {"https://user:secret@dav.example.org/u/", false},
    {"https://user@dav.example.org/u/", false},
    {"http://u:p@127.0.0.1/u/", false},
    {"ftp://dav.example.org/u/", false},
    {"file:///tmp/tasks", false},
    {"dav.example.org/u", false},
};
INSTANTIATE_TEST_SUITE_P(Cases, ServerUrl, testing::ValuesIn(addresses),
                         [](const testing::TestParamInfo<Address> &caseInfo) {
                             return caseName(caseInfo.param.url);
                         });

class Folder : public testing::Test {
protected:
    QString write(const QString &name, const QByteArray &bytes, mode_t mode = 0600)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    }
    QTemporaryDir dir;
};

struct Mode {
    const char *label;
    mode_t mode;
    bool accepted;
};
void PrintTo(const Mode &row, std::ostream *out)
{
    printLabel(row, out);
}

class PasswordFileMode : public Folder, public testing::WithParamInterface<Mode> {};

TEST_P(PasswordFileMode, IsReadOnlyWhenNoOneElseMayReadOrChangeIt)
{
    const QString path = write(QStringLiteral("pw"), "s3cret\n", GetParam().mode);
    const Result<QString> password = readPasswordFile(path);
    EXPECT_EQ(password.ok(), GetParam().accepted);
    if (password.ok()) {
        EXPECT_EQ(password.value(), "s3cret");
    } else {
        EXPECT_TRUE(password.reason().contains(path));
        EXPECT_FALSE(password.reason().contains("s3cret"));
    }
}

const Mode modes[] = {
    {"0600", 0600, true},  {"0400", 0400, true},  {"0644", 0644, false}, {"0640", 0640, false},
    {"0604", 0604, false}, {"0620", 0620, false}, {"0602", 0602, false}, {"0660", 0660, false},
    {"0601", 0601, false}, {"0610", 0610, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, PasswordFileMode, testing::ValuesIn(modes),
                         [](const testing::TestParamInfo<Mode> &caseInfo) {
                             return caseName(caseInfo.param.label);
                         });

TEST_F(Folder, APasswordFileIsItsFirstLine)
{
    EXPECT_EQ(readPasswordFile(write("a", "pass word\r\nsecond line\n")).value(), "pass word");
    EXPECT_EQ(readPasswordFile(write("b", "no newline")).value(), "no newline");
    EXPECT_EQ(readPasswordFile(write("c", QString::fromUtf8("pässwörd\n").toUtf8())).value(),
              QString::fromUtf8("pässwörd"));
    EXPECT_FALSE(readPasswordFile(write("d", "")).ok());
    EXPECT_FALSE(readPasswordFile(write("e", "\nafter a blank line\n")).ok());
}

TEST_F(Folder, OnlyARegularFileIsAPasswordFile)
{
    EXPECT_FALSE(readPasswordFile(dir.filePath("missing")).ok());
    EXPECT_FALSE(readPasswordFile(dir.path()).ok());
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const Result<QString> fromFifo = readPasswordFile(fifo);  // must not wait for a writer
    EXPECT_FALSE(fromFifo.ok());
    EXPECT_FALSE(readPasswordFile(QStringLiteral("/dev/zero")).ok());
    // A link to a file of the user's own that no one else may read is that file.
    const QString target = write("target", "linked\n");
    ASSERT_TRUE(QFile::link(target, dir.filePath("link")));
    EXPECT_EQ(readPasswordFile(dir.filePath("link")).value(), "linked");
}

TEST_F(Folder, SettingsNeedAUrlAndAUser)
{
    struct Case {
        const char *text;
        bool ok;
    } cases[] = {
        {"[Sync]\nUrl=https://dav.example.org/u/tasks/\nUser=u\n", true},
        {"[Sync]\nUrl=https://dav.example.org/u/tasks\nUser=u\nPasswordFile=/run/pw\n", true},
        {"[Sync]\nUser=u\n", false},
        {"[Sync]\nUrl=https://dav.example.org/u/tasks/\n", false},
        {"[Other]\nUrl=https://dav.example.org/u/tasks/\nUser=u\n", false},
        {"[Sync]\nUrl=http://dav.example.org/u/tasks/\nUser=u\n", false},
        {"[Sync]\nUrl=https://u:pw@dav.example.org/u/tasks/\nUser=u\n", false},
    };
    for (const Case &c : cases) {
        const Result<SyncSettings> settings = readSettings(write("sync.conf", c.text));
        EXPECT_EQ(settings.ok(), c.ok) << c.text << qPrintable(settings.reason());
        if (settings.ok()) {
            EXPECT_TRUE(settings.value().url.path().endsWith(u'/'));
        }
    }
    EXPECT_FALSE(readSettings(dir.filePath("none.conf")).ok());
    const Result<SyncSettings> relative =
        readSettings(write("sync.conf", "[Sync]\nUrl=https://h/u/\nUser=u\nPasswordFile=secret/pw\n"));
    ASSERT_TRUE(relative.ok());
    EXPECT_EQ(relative.value().passwordFile, QDir(dir.path()).filePath("secret/pw"));
}

TEST_F(Folder, TheStateIsKeptForItsOwnerAlone)
{
    SyncState state;
    state.url = "http://127.0.0.1/u/tasks/";
    state.syncToken = "tok";
    TaskRecord task;
    task.href = "/u/tasks/x.ics";
    task.uid = "x";
    task.etag = "\"1\"";
    task.base =
        TaskFields{QString::fromUtf8("Zürich"), "a\r\nb", LocalDateTime(QDate(2026, 3, 5), QTime(0, 0, 1))};
    task.ics = "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n";
    TaskRecord done;
    done.href = "/u/tasks/d.ics";
    done.etag = "\"2\"";
    done.done = true;
    state.tasks = {task, done};
    const QString path = dir.filePath("state/orvane/sync-1.json");
    ASSERT_TRUE(saveSyncState(state, path).ok());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("state/orvane")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const Result<SyncState> back = loadSyncState(path);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value().url, state.url);
    EXPECT_EQ(back.value().syncToken, "tok");
    ASSERT_EQ(back.value().tasks.size(), 2u);
    EXPECT_EQ(back.value().tasks[0].base, task.base);
    EXPECT_EQ(back.value().tasks[0].ics, task.ics);
    EXPECT_EQ(back.value().tasks[0].etag, task.etag);
    EXPECT_TRUE(back.value().tasks[1].done);

    EXPECT_TRUE(loadSyncState(dir.filePath("none.json")).ok());
    EXPECT_FALSE(loadSyncState(write("bad.json", "{\"tasks\": [")).ok());
}

TEST_F(Folder, TheHeadVouchesForTheFileOnlyBesideItsOwnState)
{
    const QString schedule = write("schedule.ini", "[Schedule]\r\n");
    const QString stamp = fileStamp(schedule);
    EXPECT_FALSE(stamp.isEmpty());
    EXPECT_EQ(fileStamp(schedule), stamp);
    // Rewritten with the same bytes (a save renames a new file over it): another stamp.
    const QString copy = write("copy.ini", "[Schedule]\r\n");
    ASSERT_TRUE(QFile::remove(schedule));
    ASSERT_TRUE(QFile::rename(copy, schedule));
    EXPECT_NE(fileStamp(schedule), stamp);
    EXPECT_TRUE(fileStamp(dir.filePath("missing")).isEmpty());

    const QString path = dir.filePath("state/sync-1.json");
    SyncState state;
    state.url = "http://127.0.0.1/u/t/";
    state.syncToken = "tok";
    state.fileStamp = fileStamp(schedule);
    ASSERT_TRUE(saveSyncState(state, path).ok());
    SyncState head = loadSyncHead(path);
    EXPECT_EQ(head.url, state.url);
    EXPECT_EQ(head.syncToken, "tok");
    EXPECT_EQ(head.fileStamp, state.fileStamp);
    EXPECT_TRUE(head.tasks.empty());
    state.fileStamp.clear();
    state.syncToken = "tok2";
    state.writtenSinceToken = true;
    ASSERT_TRUE(saveSyncState(state, path).ok());
    head = loadSyncHead(path);
    EXPECT_EQ(head.syncToken, "tok2");
    EXPECT_TRUE(head.fileStamp.isEmpty());
    EXPECT_TRUE(head.writtenSinceToken);
    EXPECT_TRUE(loadSyncState(path).value().writtenSinceToken);
    EXPECT_TRUE(loadSyncHead(dir.filePath("none.json")).fileStamp.isEmpty());
}

TEST(StateDue, KeepsAWallClockMomentThatTheLocalZoneSkips)
{
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // 02:30 on the last Sunday of March does not exist in Berlin: it must
    // still come back as 02:30, or every sync would see it changed.
    for (const LocalDateTime due : {LocalDateTime(QDate(2030, 3, 31), QTime(2, 30)),
                                    LocalDateTime(QDate(2030, 10, 27), QTime(2, 30, 59)),
                                    LocalDateTime(QDate(2026, 1, 1), QTime(0, 0))})
        EXPECT_EQ(dueFromKey(dueKey(due)), due) << qPrintable(dueKey(due));
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
}

TEST(StatePath, OneFileForEachScheduleFile)
{
    qputenv("XDG_STATE_HOME", "/tmp/state-home");
    const QString one = syncStateFilePath("/opt/a/schedule.ini");
    EXPECT_TRUE(one.startsWith("/tmp/state-home/orvane/sync-"));
    EXPECT_TRUE(one.endsWith(".json"));
    EXPECT_NE(one, syncStateFilePath("/opt/b/schedule.ini"));
    EXPECT_EQ(one, syncStateFilePath("/opt/a/schedule.ini"));
    qunsetenv("XDG_STATE_HOME");
}

TEST(Multistatus, ReadsMembersTheirEtagsDataAndTheToken)
{
    QFile fixture(QStringLiteral(ORVANE_SYNC_FIXTURES "/sync-collection.xml"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const Result<Multistatus> read = readMultistatus(fixture.readAll());
    ASSERT_TRUE(read.ok()) << qPrintable(read.reason());
    EXPECT_EQ(read.value().syncToken, "http://radicale.org/ns/sync/abc123");
    ASSERT_EQ(read.value().members.size(), 2u);
    const DavMember &first = read.value().members[0];
    EXPECT_EQ(first.href, "/u/tasks/a b.ics");
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.etag, "\"e1\"");
    EXPECT_TRUE(first.calendarData.contains(QString::fromUtf8("SUMMARY:Zürich").toUtf8()));
    const DavMember &gone = read.value().members[1];
    EXPECT_EQ(gone.href, "/u/tasks/gone.ics");
    EXPECT_EQ(gone.status, 404);
}

TEST(Multistatus, RefusesWhatIsNotOne)
{
    for (const char *body : {"", "garbage", "<html><body>500</body></html>",
                             "<?xml version='1.0'?><multistatus xmlns='DAV:'><response><href>/a</href>",
                             "<multistatus>no namespace</multistatus>"})
        EXPECT_FALSE(readMultistatus(QByteArray(body)).ok()) << body;
}

TEST(Multistatus, RequestBodiesAreWebDav)
{
    const Result<Multistatus> none = readMultistatus(
        "<?xml version='1.0'?><D:multistatus xmlns:D='DAV:'><D:sync-token>t</D:sync-token></D:multistatus>");
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.value().members.empty());
    const QByteArray report = syncCollectionBody("tok<&>");
    EXPECT_TRUE(report.contains("sync-collection"));
    EXPECT_TRUE(report.contains("tok&lt;&amp;&gt;"));
    EXPECT_TRUE(report.contains("calendar-data"));
    const QByteArray multiget = multigetBody({"/u/tasks/a b.ics"});
    EXPECT_TRUE(multiget.contains("/u/tasks/a%20b.ics"));
}

}  // namespace
