// A save that fails is shown to the user; the refresh that follows shows what
// the file still holds, and what the user typed stays in the boxes.

#include "gui_support.h"

class FailedSaveTest : public QObject {
    Q_OBJECT
private slots:
    void everyCommandShowsTheFailure_data();
    void everyCommandShowsTheFailure();
};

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
    QTest::newRow("main Add") << false << mainButton::add << "" << "New" << today << every << "New";
    QTest::newRow("main Done") << false << mainButton::done << "Dentist" << "Dentist" << today << every << "";
    QTest::newRow("main Set") << false << mainButton::set << "Dentist" << "Renamed" << today << every << "Renamed";
    // The All Objectives window's Add appends to its own list; unsaved, the name goes again.
    QTest::newRow("All Add") << true << allButton::add << "" << "New" << today << every << "New";
    QTest::newRow("All Remove") << true << allButton::remove << "Taxes" << "Taxes" << today << every << "";
    QTest::newRow("All Set") << true << allButton::set << "Taxes" << "Renamed" << today << every << "Renamed";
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
    QCOMPARE(entriesOf(program.main()), mainList);
    QCOMPARE(entriesOf(program.all()), allList);
    QCOMPARE(nameBoxOf(window)->text(), nameAfter);
    if (!nameAfter.isEmpty())
        QCOMPARE(descriptionOf(window)->toPlainText(), QString("typed\ntext"));
}

QTEST_MAIN(FailedSaveTest)
#include "tst_failed_save.moc"
