// A save that fails is shown to the user; the refresh that follows shows what
// the file still holds, and what the user typed stays in the boxes.

#include "gui_support.h"

#include <sys/stat.h>

// Makes saving fail in two ways, with a read-only file and with something at its path that cannot
// be read, and then presses the buttons. A failure must give one message with a reason, leave what
// is at the path untouched and bring the lists back to what the file holds. The boxes keep the
// typed text, except after Done and Remove, which empty them. The checks compare the file before
// and after, so its state is taken before the click.
class FailedSaveTest : public QObject {
    Q_OBJECT
private slots:
    void everyCommandShowsTheFailure_data();
    void everyCommandShowsTheFailure();
    void unreadableFileIsReportedAtStartAndOnSave_data();
    void unreadableFileIsReportedAtStartAndOnSave();
};

// The two list columns are the same in each row, since no command may leave a mark in either
// window. Only nameAfter varies.
void FailedSaveTest::everyCommandShowsTheFailure_data()
{
    QTest::addColumn<bool>("inAll");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("typedName");
    QTest::addColumn<QStringList>("mainList");
    QTest::addColumn<QStringList>("allList");
    QTest::addColumn<QString>("nameAfter");
    const QStringList today = {"Dentist", "Garden"};
    const QStringList every = {"Dentist", "Taxes", "Garden"};
    QTest::newRow("main Add") << false << mainButton::add << ""
                              << "New" << today << every << "New";
    // Done empties the name box even though the objective is still there after the failed save.
    QTest::newRow("main Done") << false << mainButton::done << "Dentist"
                               << "Dentist" << today << every << "";
    QTest::newRow("main Set") << false << mainButton::set << "Dentist"
                              << "Renamed" << today << every << "Renamed";
    // The All Objectives window's Add appends to its own list; unsaved, the name goes again.
    QTest::newRow("All Add") << true << allButton::add << ""
                             << "New" << today << every << "New";
    QTest::newRow("All Remove") << true << allButton::remove << "Taxes"
                                << "Taxes" << today << every << "";
    QTest::newRow("All Set") << true << allButton::set << "Taxes"
                             << "Renamed" << today << every << "Renamed";
}

void FailedSaveTest::everyCommandShowsTheFailure()
{
    QFETCH(bool, inAll);
    QFETCH(QString, button);
    QFETCH(QString, selected);
    QFETCH(QString, typedName);
    QFETCH(QStringList, mainList);
    QFETCH(QStringList, allList);
    QFETCH(QString, nameAfter);
    Program program;
    program.copyFixture(threeFixture);
    program.start();
    click(program.main(), mainButton::viewAll);
    QWidget *window = inAll ? static_cast<QWidget *>(program.all()) : program.main();
    if (!selected.isEmpty())
        clickEntryNamed(window, selected);
    typeName(window, typedName);
    typeDescription(window, "typed\ntext");
    const QByteArray before = program.bytes();
    // The owner made the file read-only.
    QVERIFY(QFile::setPermissions(program.path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));

    click(window, button.toLatin1());

    QCOMPARE(program.messages.seen.size(), 1);
    const ShownMessage shown = program.messages.seen.first();
    QCOMPARE(shown.title, QString("Orvane"));
    QCOMPARE(shown.icon, QMessageBox::NoIcon);
    QCOMPARE(shown.buttonCount, 1);
    const QString prefix = "The schedule could not be saved: ";
    QVERIFY2(shown.text.startsWith(prefix) && shown.text.size() > prefix.size() + 2, qPrintable(shown.text));
    QCOMPARE(program.bytes(), before);
    // The unsaved change is made nowhere: while the message is up, and after
    // the refresh, the program's store holds what the file holds.
    const QStringList inFile = linesOf(program.records());
    QCOMPARE(linesOf(shown.storeWhileShown), inFile);
    QCOMPARE(linesOf(program.storeRecords()), inFile);
    QCOMPARE(entriesOf(program.main()), mainList);
    QCOMPARE(entriesOf(program.all()), allList);
    QCOMPARE(nameBoxOf(window)->text(), nameAfter);
    if (!nameAfter.isEmpty())
        QCOMPARE(descriptionOf(window)->toPlainText(), QString("typed\ntext"));
}

void FailedSaveTest::unreadableFileIsReportedAtStartAndOnSave_data()
{
    QTest::addColumn<QString>("kind");
    // Opening a FIFO to read normally waits for a writer, and none comes here. A program that
    // simply opened it would hang at the start.
    QTest::newRow("FIFO") << "fifo";
    // Reads as empty, yet must be reported as unreadable and not be taken for a new schedule.
    QTest::newRow("link to /dev/null") << "/dev/null";
    // Never comes to an end, so reading it whole would not finish.
    QTest::newRow("link to /dev/zero") << "/dev/zero";
    QTest::newRow("damaged UTF-16") << "utf16";
}

// Something at the file's place that cannot be read: one message at the start
// (not one per refresh), empty lists, and every save refused with its
// message, so that nothing is written over it.
void FailedSaveTest::unreadableFileIsReportedAtStartAndOnSave()
{
    QFETCH(QString, kind);
    Program program;
    // The length is given because the zero bytes would end a C string early. Seven bytes are the
    // two-byte mark, two whole characters and half of a third, so the text breaks off inside a
    // character.
    const QByteArray damaged("\xFF\xFE[\0S\0c", 7);
    if (kind == "fifo")
        QCOMPARE(mkfifo(QFile::encodeName(program.path).constData(), 0644), 0);
    else if (kind == "utf16")
        program.writeBytes(damaged);
    else
        QVERIFY(QFile::link(kind, program.path));

    program.start();
    QCOMPARE(program.messages.seen.size(), 1);
    const QString prefix = "The schedule file could not be read: ";
    QVERIFY2(program.messages.seen.first().text.startsWith(prefix),
             qPrintable(describe(program.messages.seen)));
    QCOMPARE(entriesOf(program.main()), QStringList());
    QCOMPARE(entriesOf(program.all()), QStringList());

    typeName(program.main(), "New");
    click(program.main(), mainButton::add);
    // The message from the start and one for the failed save; the refresh after it adds none.
    QCOMPARE(program.messages.seen.size(), 2);
    QVERIFY2(program.messages.seen.last().text.startsWith("The schedule could not be saved: "),
             qPrintable(describe(program.messages.seen)));
    QCOMPARE(entriesOf(program.main()), QStringList());
    // Looked at after the Add, because a save that put a new file in place of the old one would
    // have replaced the FIFO or the link.
    const QFileInfo after(program.path);
    // Only the damaged file is read back. For the others the kind of thing at the path is checked,
    // as reading them could block or never end.
    if (kind == "utf16")
        QCOMPARE(program.bytes(), damaged);
    else if (kind == "fifo")
        QVERIFY(!after.isFile() && !after.isSymLink() && after.exists());
    else
        QCOMPARE(after.symLinkTarget(), kind);
}

QTEST_MAIN(FailedSaveTest)
#include "tst_failed_save.moc"
