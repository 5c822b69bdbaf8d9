// While a command waits for the schedule file, the windows keep painting and
// show that the program waits; a close request meanwhile does not close them.

#include "app/waiting_sign.h"
#include "platform/file_lock.h"
#include "storage/schedule_change.h"
#include "storage/schedule_file.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest>

namespace {

class CountingWindow : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// What the window showed at a moment of the wait.
struct Seen {
    QString title;
    bool busyCursor = false;
    int paints = 0;
    bool visible = false;
};

Seen look(const CountingWindow &window)
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return {window.windowTitle(), cursor && cursor->shape() == Qt::BusyCursor, window.paints,
            window.isVisible()};
}

}  // namespace

class WaitingSignTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { showWaitingForFiles(); }

    void aLockHeldElsewhereKeepsTheWindowPaintingAndShowsTheWait()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("schedule.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Schedule]\r\nName1=A\r\nObjective1=a\r\nDate1=3/4/2026\r\n");
        file.close();

        CountingWindow window;
        window.setWindowTitle(QStringLiteral("Orvane 1.0"));
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Another holder of the lock (another open file, as another program's)
        // lets go after 800 ms.
        FileLock other;
        QVERIFY(other.acquire(path).ok());
        Seen early, late;
        int paintsBefore = 0;
        QTimer::singleShot(100, &window, [&] {
            paintsBefore = window.paints;
            early = look(window);
            window.update();
            window.close();
        });
        QTimer::singleShot(500, &window, [&] { late = look(window); });
        QTimer::singleShot(800, &window, [&] { other.release(); });

        const Result<> changed = changeScheduleFile(
            ScheduleChange::append(Objective{QStringLiteral("B"), QStringLiteral("b"),
                                             LocalDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))}),
            path);
        QVERIFY2(changed.ok(), qPrintable(changed.reason()));

        QVERIFY(early.busyCursor);
        QCOMPARE(late.title, QStringLiteral("Orvane 1.0") + waitingTitleSuffix);
        QVERIFY(late.busyCursor);
        QVERIFY2(late.paints > paintsBefore, "the window did not paint while it waited");
        QVERIFY2(late.visible, "a close request during the wait closed the window");
        // Once the command is done, everything is as before.
        QCOMPARE(window.windowTitle(), QStringLiteral("Orvane 1.0"));
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QVERIFY(window.isVisible());
        window.close();
        QVERIFY(!window.isVisible());
    }
};

QTEST_MAIN(WaitingSignTest)
#include "tst_waiting_sign.moc"
