// Another program (a second copy, an editor, a sync tool) changes the file
// between a refresh and a command: the command keeps that change and makes
// its own; one whose objective is gone from the file changes nothing; what
// the other program gave the selected objective wins over what the last load
// had. Both lists and the program's store then show the file.

#include "gui_support.h"

namespace {

const Entry dentist{"Dentist", "Call first\\nBring the card", QDateTime(QDate(2001, 3, 4), QTime(17, 30))};
const Entry taxes{"Taxes", "Forms from the bank", QDateTime(QDate(2090, 1, 15), QTime(0, 0))};
const Entry garden{"Garden", "Plant the roses", QDateTime(QDate(1999, 6, 1), QTime(0, 0))};
const Entry outside{"Outside", "added elsewhere", QDateTime(QDate(2000, 1, 1), QTime(0, 0))};
const QDateTime laterDue(QDate(2095, 5, 5), QTime(0, 0));  // what the other program gave the selected one

// What the other program does to the selected objective, beside adding Outside.
enum class Elsewhere { Nothing, Removed, Changed };

}  // namespace

class OutsideChangesTest : public QObject {
    Q_OBJECT
private slots:
    void commandKeepsTheOutsideChange_data();
    void commandKeepsTheOutsideChange();
    void failedSaveAfterAnOutsideChangeShowsTheFile_data();
    void failedSaveAfterAnOutsideChangeShowsTheFile();
    void allAddOfANameAnotherProgramGaveIsRefused();
};

void OutsideChangesTest::commandKeepsTheOutsideChange_data()
{
    QTest::addColumn<bool>("inAll");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<Elsewhere>("toSelected");
    QTest::addColumn<QStringList>("fileAfter");
    QTest::addColumn<QStringList>("mainList");
    QTest::addColumn<QStringList>("allList");  // empty: not compared

    using L = QStringList;
    QTest::newRow("main Add") << false << mainButton::add << "" << Elsewhere::Nothing
                              << L{"Dentist", "Taxes", "Garden", "Outside", "New"}
                              << L{"Dentist", "Garden", "Outside", "New"}
                              << L{"Dentist", "Taxes", "Garden", "Outside", "New"};
    QTest::newRow("main Done") << false << mainButton::done << "Dentist" << Elsewhere::Nothing
                               << L{"Taxes", "Garden", "Outside"} << L{"Garden", "Outside"}
                               << L{"Taxes", "Garden", "Outside"};
    QTest::newRow("main Set") << false << mainButton::set << "Dentist" << Elsewhere::Nothing
                              << L{"New", "Taxes", "Garden", "Outside"} << L{"New", "Garden", "Outside"}
                              << L{"New", "Taxes", "Garden", "Outside"};
    // This list is not refilled by its Add: it keeps what it showed, with the new name.
    QTest::newRow("All Add") << true << allButton::add << "" << Elsewhere::Nothing
                             << L{"Dentist", "Taxes", "Garden", "Outside", "New"}
                             << L{"Dentist", "Garden", "Outside", "New"} << L{};
    QTest::newRow("All Remove") << true << allButton::remove << "Taxes" << Elsewhere::Nothing
                                << L{"Dentist", "Garden", "Outside"} << L{"Dentist", "Garden", "Outside"}
                                << L{"Dentist", "Garden", "Outside"};
    QTest::newRow("All Set") << true << allButton::set << "Taxes" << Elsewhere::Nothing
                             << L{"Dentist", "New", "Garden", "Outside"} << L{"Dentist", "Garden", "Outside"}
                             << L{"Dentist", "New", "Garden", "Outside"};

    const L gone{"Taxes", "Garden", "Outside"};
    QTest::newRow("main Done, gone") << false << mainButton::done << "Dentist" << Elsewhere::Removed << gone
                                     << L{"Garden", "Outside"} << gone;
    QTest::newRow("main Set, gone") << false << mainButton::set << "Dentist" << Elsewhere::Removed << gone
                                    << L{"Garden", "Outside"} << gone;
    const L noTaxes{"Dentist", "Garden", "Outside"};
    QTest::newRow("All Remove, gone") << true << allButton::remove << "Taxes" << Elsewhere::Removed << noTaxes
                                      << L{"Dentist", "Garden", "Outside"} << noTaxes;
    QTest::newRow("All Set, gone") << true << allButton::set << "Taxes" << Elsewhere::Removed << noTaxes
                                   << L{"Dentist", "Garden", "Outside"} << noTaxes;

    // The selected objective now has another description and is due in 2095.
    // Done and Remove delete it; the main window's Set keeps that due, so the
    // objective is no longer listed there; the All Objectives window's Set
    // gives the day of its fields (shown from the last load).
    QTest::newRow("main Done, changed")
        << false << mainButton::done << "Dentist" << Elsewhere::Changed << L{"Taxes", "Garden", "Outside"}
        << L{"Garden", "Outside"} << L{"Taxes", "Garden", "Outside"};
    QTest::newRow("main Set, changed") << false << mainButton::set << "Dentist" << Elsewhere::Changed
                                       << L{"New", "Taxes", "Garden", "Outside"} << L{"Garden", "Outside"}
                                       << L{"New", "Taxes", "Garden", "Outside"};
    QTest::newRow("All Remove, changed")
        << true << allButton::remove << "Dentist" << Elsewhere::Changed << L{"Taxes", "Garden", "Outside"}
        << L{"Garden", "Outside"} << L{"Taxes", "Garden", "Outside"};
    QTest::newRow("All Set, changed")
        << true << allButton::set << "Dentist" << Elsewhere::Changed << L{"New", "Taxes", "Garden", "Outside"}
        << L{"New", "Garden", "Outside"} << L{"New", "Taxes", "Garden", "Outside"};
}

void OutsideChangesTest::commandKeepsTheOutsideChange()
{
    QFETCH(bool, inAll);
    QFETCH(QString, button);
    QFETCH(QString, selected);
    QFETCH(Elsewhere, toSelected);
    QFETCH(QStringList, fileAfter);
    QFETCH(QStringList, mainList);
    QFETCH(QStringList, allList);
    Program program;
    program.write({dentist, taxes, garden});
    program.start();
    click(program.main(), mainButton::viewAll);
    QWidget *window = inAll ? static_cast<QWidget *>(program.all()) : program.main();
    if (!selected.isEmpty())
        clickEntryNamed(window, selected);
    typeName(window, "New");
    typeDescription(window, "typed");

    // Another program adds an objective, and perhaps removes or changes the selected one.
    QList<Entry> changed{dentist, taxes, garden, outside};
    if (toSelected == Elsewhere::Removed)
        changed.removeIf([&](const Entry &e) { return e.name == selected; });
    for (Entry &e : changed) {
        if (toSelected == Elsewhere::Changed && e.name == selected)
            e = {e.name, "changed elsewhere", laterDue};
    }
    program.write(changed);
    const QByteArray outsideBytes = program.bytes();

    click(window, button.toLatin1());

    QCOMPARE(describe(program.messages.seen), QString());
    QCOMPARE(program.names(), fileAfter);
    if (toSelected == Elsewhere::Removed)
        QCOMPARE(program.bytes(), outsideBytes);
    const QList<Record> records = program.records();
    for (const Record &r : records) {
        if (r.name == "Outside")
            QCOMPARE(r.todo, QString("added elsewhere"));
        if (r.name == "New")
            QCOMPARE(r.todo, QString("typed"));
        if (r.name == "New" && toSelected == Elsewhere::Changed && !inAll)
            QCOMPARE(r.due, local(laterDue));  // the main window's Set leaves the due as the file has it
    }
    QCOMPARE(entriesOf(program.main()), mainList);
    if (!allList.isEmpty())
        QCOMPARE(entriesOf(program.all()), allList);
    QCOMPARE(linesOf(program.storeRecords()), linesOf(records));
}

void OutsideChangesTest::failedSaveAfterAnOutsideChangeShowsTheFile_data()
{
    QTest::addColumn<bool>("inAll");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("selected");
    QTest::newRow("main Add") << false << mainButton::add << "";
    QTest::newRow("main Done") << false << mainButton::done << "Dentist";
    QTest::newRow("main Set") << false << mainButton::set << "Dentist";
    QTest::newRow("All Add") << true << allButton::add << "";
    QTest::newRow("All Remove") << true << allButton::remove << "Dentist";
    QTest::newRow("All Set") << true << allButton::set << "Dentist";
}

// After a save that failed, every list and the program's store show what the
// file holds, including what another program put there, and nothing of the
// command or of the last load.
void OutsideChangesTest::failedSaveAfterAnOutsideChangeShowsTheFile()
{
    QFETCH(bool, inAll);
    QFETCH(QString, button);
    QFETCH(QString, selected);
    Program program;
    program.write({dentist, taxes, garden});
    program.start();
    click(program.main(), mainButton::viewAll);
    QWidget *window = inAll ? static_cast<QWidget *>(program.all()) : program.main();
    if (!selected.isEmpty())
        clickEntryNamed(window, selected);
    typeName(window, "New");
    const Entry dentistChanged{"Dentist", "changed elsewhere", laterDue};
    program.write({dentistChanged, garden, outside});
    QVERIFY(QFile::setPermissions(program.path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));

    click(window, button.toLatin1());

    QCOMPARE(program.messages.seen.size(), 1);
    const QStringList inFile{"Dentist", "Garden", "Outside"};
    QCOMPARE(program.names(), inFile);
    QCOMPARE(entriesOf(program.all()), inFile);
    QCOMPARE(entriesOf(program.main()), QStringList({"Garden", "Outside"}));
    QCOMPARE(linesOf(program.storeRecords()), linesOf(program.records()));
}

// The name is checked on the file as the save finds it: an entry of the All
// Objectives list must not come to stand for the other program's objective
// (a Remove of it would then delete theirs and keep the user's).
void OutsideChangesTest::allAddOfANameAnotherProgramGaveIsRefused()
{
    Program program;
    program.write({dentist, taxes});
    program.start();
    click(program.main(), mainButton::viewAll);
    typeName(program.all(), "Outside");
    typeDescription(program.all(), "typed");
    program.write({dentist, taxes, outside});
    const QByteArray outsideBytes = program.bytes();

    click(program.all(), allButton::add);

    QCOMPARE(program.messages.seen.size(), 1);
    QCOMPARE(program.messages.seen.first().text, duplicateNameMessage);
    QCOMPARE(program.bytes(), outsideBytes);
    QCOMPARE(entriesOf(program.all()), QStringList({"Dentist", "Taxes"}));
    QCOMPARE(nameBoxOf(program.all())->text(), QString("Outside"));
}

QTEST_MAIN(OutsideChangesTest)
#include "tst_outside_changes.moc"
