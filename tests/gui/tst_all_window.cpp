// The All Objectives window: its list, date fields and show step, and the
// commands Add, Remove and Set.

#include "gui_support.h"

namespace {

// The program on the three-objective fixture with the All Objectives window shown.
struct Shown {
    // The order counts: start() loads the file, so the fixture is copied first, and the pointers
    // are fetched after the click because the All Objectives window does not exist before it.
    Shown(const char *fixture = threeFixture)
    {
        program.copyFixture(QString::fromLatin1(fixture));
        program.start();
        click(program.main(), mainButton::viewAll);
        all = program.all();
        main = program.main();
    }
    // Its destructor discards the windows, so `all` and `main` must not be used after this object
    // is gone.
    Program program;
    frmAll *all = nullptr;
    frmMain *main = nullptr;
};

// The fixture's names in file order. A name's index here is also its list row and its place in
// records(), so an objective added to them is record 3.
const QStringList three = {"Dentist", "Taxes", "Garden"};
const LocalDateTime dentistDue(QDate(2001, 3, 4), QTime(17, 30));
const LocalDateTime taxesDue(QDate(2090, 1, 15));

}  // namespace

// Qt Test calls these slots in the order declared, and a slot with a `_data` partner once for each
// of its rows. Each test builds its own window or program run, so no test depends on one before
// it.
class AllWindowTest : public QObject {
    Q_OBJECT
private slots:
    void setDate_data();
    void setDate();
    void resetDate();
    void showStep();
    void entryWithoutRecordShowsNothing();

    void addDueAtTheStartOfTheFieldsDay();
    void addAcceptedDates_data();
    void addAcceptedDates();
    void addRefused_data();
    void addRefused();
    void addThenSelectShowsTheNewObjective();
    void addNameDifferingInLetterCase();
    void addNameTheFileGivesBackChanged();

    void removeAndSetWithoutSelectionDoNothing_data();
    void removeAndSetWithoutSelectionDoNothing();
    void removeTakesItOutOfBothLists();
    void removeThenAddIsDueToday();

    void setKeepingItsOwnName();
    void setReplacesTheWholeDueDate_data();
    void setReplacesTheWholeDueDate();
    void setOverAnUnreadableDate_data();
    void setOverAnUnreadableDate();
    void setRefused_data();
    void setRefused();
    void setEmptyDescriptionStoresPlaceholder();
    void removeAndSetOnAnEntryWithoutRecord_data();
    void removeAndSetOnAnEntryWithoutRecord();
};

void AllWindowTest::setDate_data()
{
    QTest::addColumn<LocalDateTime>("due");
    QTest::addColumn<DateFields>("fields");
    // The window has no field for the time, so 17:30 must leave no trace in what is shown.
    QTest::newRow("4 March, 17:30") << LocalDateTime(QDate(2031, 3, 4), QTime(17, 30))
                                    << DateFields{"March", "4", "2031"};
    QTest::newRow("a year of the last century in full")
        << LocalDateTime(QDate(1999, 12, 25)) << DateFields{"December", "25", "1999"};
    QTest::newRow("three-digit year") << LocalDateTime(QDate(100, 1, 1)) << DateFields{"January", "1", "100"};
    QTest::newRow("last day") << LocalDateTime(QDate(9999, 10, 31), QTime(23, 59, 59))
                              << DateFields{"October", "31", "9999"};
}

void AllWindowTest::setDate()
{
    QFETCH(LocalDateTime, due);
    QFETCH(DateFields, fields);
    // Made directly and not through allWindow(), so windowIn() runs no load step for it.
    frmAll window;
    window.setDate(due);
    QCOMPARE(dateFieldsOf(&window), fields);
}

void AllWindowTest::resetDate()
{
    frmAll window;
    enterDate(&window, 1, "29", "1988");
    // Taken before the reset. showsToday() accepts this day or the current one, so midnight
    // passing in between does not fail the test.
    const QDate today = QDate::currentDate();
    window.resetDate();
    QVERIFY(showsToday(&window, today));
}

void AllWindowTest::showStep()
{
    Shown run;
    // The list keeps the order of the file: Garden, due in 1999, still comes after Dentist, due in
    // 2001.
    QCOMPARE(entriesOf(run.all), three);
    clickEntryNamed(run.all, "Dentist");
    QCOMPARE(nameBoxOf(run.all)->text(), QString("Dentist"));
    QCOMPARE(descriptionOf(run.all)->toPlainText(), QString("Call first\nBring the card"));
    QCOMPARE(dateFieldsOf(run.all), (DateFields{"March", "4", "2001"}));

    // The fields follow the selection when it moves by keyboard.
    QTest::keyClick(listOf(run.all), Qt::Key_Down);
    QCOMPARE(nameBoxOf(run.all)->text(), QString("Taxes"));
    QCOMPARE(dateFieldsOf(run.all), (DateFields{"January", "15", "2090"}));

    // A click on the selected entry shows it again over what was typed.
    enterDate(run.all, 5, "9", "1970");
    typeName(run.all, "typed");
    // Taxes is selected already, so this click changes no selection; the fields must be filled
    // again by the click itself.
    clickEntryNamed(run.all, "Taxes");
    QCOMPARE(nameBoxOf(run.all)->text(), QString("Taxes"));
    QCOMPARE(descriptionOf(run.all)->toPlainText(), QString("Forms from the bank"));
    QCOMPARE(dateFieldsOf(run.all), (DateFields{"January", "15", "2090"}));
}

void AllWindowTest::entryWithoutRecordShowsNothing()
{
    Shown run;
    // Goes into the list alone. The store has no Ghost, so selecting the entry finds no record to
    // show and must leave the fields untouched.
    listOf(run.all)->append("Ghost");
    typeName(run.all, "kept");
    enterDate(run.all, 6, "1", "2040");
    clickEntryNamed(run.all, "Ghost");
    QCOMPARE(nameBoxOf(run.all)->text(), QString("kept"));
    QCOMPARE(dateFieldsOf(run.all), (DateFields{"July", "1", "2040"}));
}

void AllWindowTest::addDueAtTheStartOfTheFieldsDay()
{
    Shown run;
    const QDate today = QDate::currentDate();
    clickEntryNamed(run.all, "Taxes");
    // Selecting Taxes put its 2090 date in the fields; today's date makes the new objective due at
    // once, so that the main window lists it.
    run.all->resetDate();
    typeName(run.all, "Aardvark");
    // An empty description is allowed: Add puts the placeholder text in its stead, in the file and
    // in the box.
    typeDescription(run.all, "");
    click(run.all, allButton::add);

    QVERIFY2(run.program.messages.seen.isEmpty(), qPrintable(describe(run.program.messages.seen)));
    // The fixture fills records 0 to 2, so the new one is 3. If it is missing, value() gives an
    // empty Record and the comparisons fail without an out-of-range access.
    const Record added = run.program.records().value(3);
    QCOMPARE(added.name, QString("Aardvark"));
    QCOMPARE(added.todo, QString("Put something here."));
    QVERIFY(added.due == LocalDateTime(today) || added.due == LocalDateTime(QDate::currentDate()));

    // This list is not refilled: the name is appended at the end, the selection
    // and the fields stay.
    QCOMPARE(entriesOf(run.all), three + QStringList{"Aardvark"});
    QCOMPARE(selectedRowOf(run.all), 1);
    QCOMPARE(nameBoxOf(run.all)->text(), QString("Aardvark"));
    QCOMPARE(descriptionOf(run.all)->toPlainText(), QString("Put something here."));
    QVERIFY(showsToday(run.all, today));
    // The main window was refreshed; the objective is due from midnight.
    QCOMPARE(entriesOf(run.main), (QStringList{"Dentist", "Garden", "Aardvark"}));
    QCOMPARE(selectedRowOf(run.main), -1);
}

void AllWindowTest::addAcceptedDates_data()
{
    // A position in the month box, counted from 0: 2 is March, while the month in QDate counts
    // from 1.
    QTest::addColumn<int>("month");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QDate>("due");
    QTest::newRow("4 March") << 2 << "4"
                             << "2031" << QDate(2031, 3, 4);
    QTest::newRow("29 February of a leap year") << 1 << "29"
                                                << "2024" << QDate(2024, 2, 29);
    QTest::newRow("31 December") << 11 << "31"
                                 << "2040" << QDate(2040, 12, 31);
    // The cut between the centuries lies between this row and the next: 29 gives 2029, 30 gives
    // 1930.
    QTest::newRow("two-digit year 29 is 2029") << 5 << "1"
                                               << "29" << QDate(2029, 6, 1);
    QTest::newRow("two-digit year 30 is 1930") << 5 << "1"
                                               << "30" << QDate(1930, 6, 1);
    QTest::newRow("one-digit year 7 is 2007") << 0 << "7"
                                              << "7" << QDate(2007, 1, 7);
    QTest::newRow("year 100") << 0 << "1"
                              << "100" << QDate(100, 1, 1);
}

void AllWindowTest::addAcceptedDates()
{
    QFETCH(int, month);
    QFETCH(QString, day);
    QFETCH(QString, year);
    QFETCH(QDate, due);
    Shown run;
    typeName(run.all, "Dated");
    enterDate(run.all, month, day, year);
    click(run.all, allButton::add);
    QVERIFY2(run.program.messages.seen.isEmpty(), qPrintable(describe(run.program.messages.seen)));
    // LocalDateTime(due) is midnight, and records() reads the file anew, so this covers both the
    // date that Add worked out and the way it was written.
    QCOMPARE(run.program.records().value(3).due, LocalDateTime(due));
}

void AllWindowTest::addRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("month");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("message");
    // What the description box holds after the refusal. Add puts in the placeholder before it
    // checks the name and the date, so an empty description comes back filled although nothing was
    // added.
    QTest::addColumn<QString>("descriptionAfter");
    const QString taken = duplicateNameMessage;
    const QString noName = emptyNameMessage;
    const QString noDate = badDateMessage;
    const QString placeholder = "Put something here.";
    QTest::newRow("taken name, empty description") << "Garden"
                                                   << "" << 2 << "4"
                                                   << "2031" << taken << placeholder;
    QTest::newRow("taken name") << "Taxes"
                                << "mine" << 2 << "4"
                                << "2031" << taken << "mine";
    QTest::newRow("empty name") << ""
                                << "mine" << 2 << "4"
                                << "2031" << noName << "mine";
    QTest::newRow("empty day") << "New"
                               << "mine" << 2 << ""
                               << "2031" << noDate << "mine";
    QTest::newRow("empty day, empty description") << "New"
                                                  << "" << 2 << ""
                                                  << "2031" << noDate << placeholder;
    QTest::newRow("day not a number") << "New"
                                      << "mine" << 2 << "four"
                                      << "2031" << noDate << "mine";
    QTest::newRow("empty year") << "New"
                                << "mine" << 2 << "4"
                                << "" << noDate << "mine";
    QTest::newRow("year not a number") << "New"
                                       << "mine" << 2 << "4"
                                       << "20x1" << noDate << "mine";
    QTest::newRow("day 0") << "New"
                           << "mine" << 2 << "0"
                           << "2031" << noDate << "mine";
    QTest::newRow("31 April") << "New"
                              << "mine" << 3 << "31"
                              << "2031" << noDate << "mine";
    QTest::newRow("29 February outside a leap year") << "New"
                                                     << "mine" << 1 << "29"
                                                     << "2023" << noDate << "mine";
    // 1900 divides by 4 but also by 100 and not by 400, so it had no 29 February.
    QTest::newRow("29 February 1900") << "New"
                                      << "mine" << 1 << "29"
                                      << "1900" << noDate << "mine";
    QTest::newRow("year 10000") << "New"
                                << "mine" << 0 << "1"
                                << "10000" << noDate << "mine";
}

void AllWindowTest::addRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(int, month);
    QFETCH(QString, day);
    QFETCH(QString, year);
    QFETCH(QString, message);
    QFETCH(QString, descriptionAfter);
    Shown run;
    // Selects row 0, which a refused Add must leave selected; a refill of the list would clear it.
    clickEntryNamed(run.all, "Dentist");
    typeName(run.all, name);
    typeDescription(run.all, description);
    enterDate(run.all, month, day, year);
    const QByteArray before = run.program.bytes();

    // The message box runs inside this click. MessageWatcher's 5 ms timer records it and presses
    // OK, which lets the click return with the message already in `seen`.
    click(run.all, allButton::add);

    QCOMPARE(run.program.messages.seen.size(), 1);
    QCOMPARE(run.program.messages.seen.first().text, message);
    QCOMPARE(run.program.messages.seen.first().title, QString("Orvane"));
    QCOMPARE(run.program.messages.seen.first().icon, QMessageBox::NoIcon);
    QCOMPARE(run.program.messages.seen.first().buttonCount, 1);
    QCOMPARE(run.program.bytes(), before);
    // The store in memory is checked beside the file, as a record added to it and then not written
    // would leave the bytes equal.
    QCOMPARE(schedule.count(), 3);
    QCOMPARE(entriesOf(run.all), three);
    QCOMPARE(selectedRowOf(run.all), 0);
    QCOMPARE(descriptionOf(run.all)->toPlainText(), descriptionAfter);
    QCOMPARE(nameBoxOf(run.all)->text(), name);
}

void AllWindowTest::addThenSelectShowsTheNewObjective()
{
    Shown run;
    typeName(run.all, "Party");
    typeDescription(run.all, "Cake\nCandles");
    enterDate(run.all, 11, "25", "2040");
    click(run.all, allButton::add);
    // With the name, description and date cleared away, the values seen after the click can only
    // come from the stored record.
    typeName(run.all, "");
    typeDescription(run.all, "");
    run.all->resetDate();

    clickEntryNamed(run.all, "Party");
    QCOMPARE(nameBoxOf(run.all)->text(), QString("Party"));
    QCOMPARE(descriptionOf(run.all)->toPlainText(), QString("Cake\nCandles"));
    QCOMPARE(dateFieldsOf(run.all), (DateFields{"December", "25", "2040"}));
    // The box's single \n between the two lines is stored as \r\n, and the file gives it back that
    // way.
    QCOMPARE(run.program.records().value(3).todo, QString("Cake\r\nCandles"));
}

void AllWindowTest::addNameDifferingInLetterCase()
{
    Shown run;
    // The check for a taken name tells upper from lower case, so TAXES and Taxes are two
    // objectives.
    typeName(run.all, "TAXES");
    click(run.all, allButton::add);
    QVERIFY(run.program.messages.seen.isEmpty());
    QCOMPARE(run.program.names(), three + QStringList{"TAXES"});
}

// A name with a line break in it is stored without one, so the entry this
// window appended has no record behind it. Nothing goes wrong.
void AllWindowTest::addNameTheFileGivesBackChanged()
{
    Shown run;
    nameBoxOf(run.all)->setText("Two\nLines");
    typeDescription(run.all, "pasted");
    click(run.all, allButton::add);
    // The list has the name as typed, break included, because Add appends it without a refill from
    // the store.
    QCOMPARE(entriesOf(run.all).last(), QString("Two\nLines"));
    const QList<Record> records = run.program.records();
    QCOMPARE(records.size(), 4);
    QCOMPARE(records[2].name, QString("Garden"));
    QVERIFY(!records[3].name.contains('\n'));

    typeName(run.all, "kept");
    // The entry's text is the key for the lookup, and "Two\nLines" matches no stored name, so the
    // typed name is not replaced.
    clickEntry(run.all, 3);
    QCOMPARE(nameBoxOf(run.all)->text(), QString("kept"));
    const QByteArray before = run.program.bytes();
    // Set finds no record to change and writes nothing, but it still refills the list; the entry
    // then shows the name as stored.
    click(run.all, allButton::set);
    QCOMPARE(run.program.bytes(), before);
    QCOMPARE(entriesOf(run.all), three + QStringList{records[3].name});
    QVERIFY(run.program.messages.seen.isEmpty());
}

void AllWindowTest::removeAndSetWithoutSelectionDoNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Remove") << allButton::remove;
    QTest::newRow("Set") << allButton::set;
}

void AllWindowTest::removeAndSetWithoutSelectionDoNothing()
{
    QFETCH(QString, button);
    Shown run;
    // Taxes is a taken name and 31 April below is no date. Either would bring up a message if Set
    // checked them before it looked for a selection.
    typeName(run.all, "Taxes");
    enterDate(run.all, 3, "31", "2031");  // not even the date is looked at
    const QByteArray before = run.program.bytes();
    click(run.all, button.toLatin1());
    QCOMPARE(run.program.bytes(), before);
    QVERIFY(run.program.messages.seen.isEmpty());
    QCOMPARE(nameBoxOf(run.all)->text(), QString("Taxes"));
    QCOMPARE(dateFieldsOf(run.all), (DateFields{"April", "31", "2031"}));
}

void AllWindowTest::removeTakesItOutOfBothLists()
{
    Shown run;
    clickEntryNamed(run.all, "Dentist");
    const QDate today = QDate::currentDate();
    click(run.all, allButton::remove);
    QCOMPARE(run.program.names(), (QStringList{"Taxes", "Garden"}));
    QCOMPARE(entriesOf(run.all), (QStringList{"Taxes", "Garden"}));
    // The main window lists only what is due: Garden, from 1999, but not Taxes, which is due in
    // 2090.
    QCOMPARE(entriesOf(run.main), QStringList{"Garden"});
    QCOMPARE(selectedRowOf(run.all), -1);
    QCOMPARE(currentRowOf(run.all), 0);  // the caret, on the first entry again
    QCOMPARE(nameBoxOf(run.all)->text(), QString());
    QCOMPARE(descriptionOf(run.all)->toPlainText(), QString());
    QVERIFY(showsToday(run.all, today));
}

void AllWindowTest::removeThenAddIsDueToday()
{
    Shown run("upcoming.ini");
    clickEntryNamed(run.all, "Latest");
    click(run.all, allButton::remove);
    // No date is entered. Remove has set the fields back to today, so the new objective is due at
    // once, the only one in the main window's list.
    typeName(run.all, "Today");
    click(run.all, allButton::add);
    QCOMPARE(entriesOf(run.main), QStringList{"Today"});
}

void AllWindowTest::setKeepingItsOwnName()
{
    Shown run;
    clickEntryNamed(run.all, "Taxes");
    typeDescription(run.all, "Forms\nand receipts");
    // Taxes is in the store, yet it is the selected entry's own name, so the check for a taken
    // name must let it pass.
    click(run.all, allButton::set);
    QVERIFY(run.program.messages.seen.isEmpty());
    const Record taxes = run.program.records().value(1);
    QCOMPARE(taxes.name, QString("Taxes"));
    QCOMPARE(taxes.todo, QString("Forms\r\nand receipts"));
    QCOMPARE(taxes.due, taxesDue);
    // Set refills the list, and a refill leaves no entry selected.
    QCOMPARE(selectedRowOf(run.all), -1);
    // The fields still show what was just stored.
    QCOMPARE(nameBoxOf(run.all)->text(), QString("Taxes"));
    QCOMPARE(descriptionOf(run.all)->toPlainText(), QString("Forms\nand receipts"));
    QCOMPARE(dateFieldsOf(run.all), (DateFields{"January", "15", "2090"}));
}

void AllWindowTest::setReplacesTheWholeDueDate_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<int>("month");  // -1: the date fields as the selection filled them
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("year");
    QTest::addColumn<LocalDateTime>("due");
    QTest::addColumn<QStringList>("mainList");
    // Set builds the due date from the three fields, which hold no time, so 17:30 on 4 March 2001
    // becomes 0:00 even when the fields are untouched.
    QTest::newRow("a timed objective moves to midnight of its day")
        << "Dentist"
        << "Dentist" << -1 << ""
        << "" << LocalDateTime(QDate(2001, 3, 4)) << QStringList{"Dentist", "Garden"};
    QTest::newRow("into the future: no longer due")
        << "Dentist"
        << "Dentist" << 2 << "4"
        << "2095" << LocalDateTime(QDate(2095, 3, 4)) << QStringList{"Garden"};
    // The new name takes the old one's place: the main list now shows the objective between
    // Dentist and Garden, in store order and not by date.
    QTest::newRow("into the past: due")
        << "Taxes"
        << "Old taxes" << 0 << "15"
        << "2000" << LocalDateTime(QDate(2000, 1, 15)) << QStringList{"Dentist", "Old taxes", "Garden"};
    // "garden" is not "Garden", so the Set is accepted; the date stays in 2090 and the main list
    // does not gain the entry.
    QTest::newRow("another entry's name in other letters")
        << "Taxes"
        << "garden" << -1 << ""
        << "" << taxesDue << QStringList{"Dentist", "Garden"};
}

void AllWindowTest::setReplacesTheWholeDueDate()
{
    QFETCH(QString, selected);
    QFETCH(QString, newName);
    QFETCH(int, month);
    QFETCH(QString, day);
    QFETCH(QString, year);
    QFETCH(LocalDateTime, due);
    QFETCH(QStringList, mainList);
    Shown run;
    // Serves as list row, as record index and as index into the expected names, which works only
    // while a Set keeps the record in its place.
    const int position = three.indexOf(selected);
    clickEntry(run.all, position);
    typeName(run.all, newName);
    if (month >= 0)
        enterDate(run.all, month, day, year);
    click(run.all, allButton::set);
    QVERIFY2(run.program.messages.seen.isEmpty(), qPrintable(describe(run.program.messages.seen)));
    const Record record = run.program.records().value(position);
    QCOMPARE(record.name, newName);
    QCOMPARE(record.due, due);
    QStringList all = three;
    all[position] = newName;
    QCOMPARE(entriesOf(run.all), all);
    QCOMPARE(entriesOf(run.main), mainList);
}

// A date text the load could not read shows as today. A Set with the date
// fields writes the date they give, today's included; a Set that gives no
// date keeps the text.
void AllWindowTest::setOverAnUnreadableDate_data()
{
    QTest::addColumn<bool>("inAll");
    QTest::addColumn<int>("month");  // -1: the date fields as the selection filled them
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("dateText");  // empty: today's
    QTest::newRow("fields showing today") << true << -1 << ""
                                          << ""
                                          << "";
    QTest::newRow("fields giving another day") << true << 2 << "4"
                                               << "2030"
                                               << "3/4/2030";
    QTest::newRow("main window Set, no date") << false << -1 << ""
                                              << ""
                                              << "sometime soon";
}

void AllWindowTest::setOverAnUnreadableDate()
{
    QFETCH(bool, inAll);
    QFETCH(int, month);
    QFETCH(QString, day);
    QFETCH(QString, year);
    QFETCH(QString, dateText);
    const QDate today = QDate::currentDate();
    Shown run("unreadable_date.ini");
    // The cast gives both branches the type QWidget *; frmAll * and frmMain * do not convert to
    // each other.
    QWidget *window = inAll ? static_cast<QWidget *>(run.all) : run.main;
    // A date that could not be read counts as today, so Bread is due and stands in the main
    // window's list too.
    clickEntryNamed(window, "Bread");
    if (inAll)
        QVERIFY(showsToday(run.all, today));
    typeDescription(window, "Dark rye");
    if (month >= 0)
        enterDate(run.all, month, day, year);
    click(window, inAll ? allButton::set : mainButton::set);

    QVERIFY2(run.program.messages.seen.isEmpty(), qPrintable(describe(run.program.messages.seen)));
    const QByteArray bytes = run.program.bytes();
    // The file is searched as bytes: read through the store, an unreadable date would come back as
    // today, and "sometime soon" could not be told from it.
    QVERIFY2(bytes.contains("Objective1=Dark rye\r\n"), bytes.constData());
    const QStringList todays = {usDateText(QDateTime(today, QTime(0, 0))),
                                usDateText(QDateTime(QDate::currentDate(), QTime(0, 0)))};
    const QStringList wanted = dateText.isEmpty() ? todays : QStringList{dateText};
    const bool written = std::any_of(wanted.begin(), wanted.end(), [&](const QString &text) {
        // The line breaks on both sides make the whole line match, so 3/4/2030 followed by a time
        // would not count.
        return bytes.contains("\r\nDate1=" + text.toUtf8() + "\r\n");
    });
    QVERIFY2(written, bytes.constData());
    QVERIFY2(bytes.contains("Date2=1/15/2090"), bytes.constData());
}

void AllWindowTest::setRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("month");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("message");
    // Garden belongs to another record than the selected Dentist, so it is taken; 4 March 2001 is
    // a valid date, which leaves the name as the only reason.
    QTest::newRow("another entry's name") << "Garden" << 2 << "4"
                                          << "2001" << QString(duplicateNameMessage);
    QTest::newRow("empty name") << "" << 2 << "4"
                                << "2001" << QString(emptyNameMessage);
    QTest::newRow("31 April") << "Renamed" << 3 << "31"
                              << "2001" << QString(badDateMessage);
    QTest::newRow("empty day") << "Renamed" << 2 << ""
                               << "2001" << QString(badDateMessage);
    QTest::newRow("year not a number") << "Renamed" << 2 << "4"
                                       << "MMI" << QString(badDateMessage);
}

// Nothing is assigned before everything is checked: the store keeps the
// record as it was, the file is not written and no refresh runs.
void AllWindowTest::setRefused()
{
    QFETCH(QString, name);
    QFETCH(int, month);
    QFETCH(QString, day);
    QFETCH(QString, year);
    QFETCH(QString, message);
    Shown run;
    clickEntryNamed(run.all, "Dentist");
    typeName(run.all, name);
    // An empty description shows when the placeholder goes in. Add puts it in before its checks,
    // Set only after them, so the box is still empty at the end of this test.
    typeDescription(run.all, "");
    enterDate(run.all, month, day, year);
    const QByteArray before = run.program.bytes();

    click(run.all, allButton::set);

    QCOMPARE(run.program.messages.seen.size(), 1);
    QCOMPARE(run.program.messages.seen.first().text, message);
    QCOMPARE(run.program.messages.seen.first().title, QString("Orvane"));
    QCOMPARE(run.program.bytes(), before);
    // Looked up in the program's own store and not in the file: a name or date assigned before the
    // checks would show here first.
    const Objective *record = schedule.get("Dentist");
    // Ends the test when the record is gone, before the lines below use the pointer.
    QVERIFY(record);
    QCOMPARE(record->name, QString("Dentist"));
    QCOMPARE(record->todo, QString("Call first\r\nBring the card"));
    QCOMPARE(record->due, dentistDue);
    // Row 0 is still selected, which also shows that no refill took place, since that would have
    // cleared it.
    QCOMPARE(selectedRowOf(run.all), 0);
    QCOMPARE(descriptionOf(run.all)->toPlainText(), QString());
}

void AllWindowTest::setEmptyDescriptionStoresPlaceholder()
{
    Shown run;
    clickEntryNamed(run.all, "Garden");
    typeDescription(run.all, "");
    click(run.all, allButton::set);
    QCOMPARE(descriptionOf(run.all)->toPlainText(), QString("Put something here."));
    const QList<Record> records = run.program.records();
    QCOMPARE(records.size(), 3);
    QCOMPARE(records[2].todo, QString("Put something here."));
}

void AllWindowTest::removeAndSetOnAnEntryWithoutRecord_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Remove") << allButton::remove;
    QTest::newRow("Set") << allButton::set;
}

void AllWindowTest::removeAndSetOnAnEntryWithoutRecord()
{
    QFETCH(QString, button);
    Shown run;
    listOf(run.all)->append("Ghost");
    clickEntryNamed(run.all, "Ghost");
    typeName(run.all, "Ghostly");
    const QByteArray before = run.program.bytes();
    click(run.all, button.toLatin1());
    QCOMPARE(run.program.bytes(), before);
    // Both buttons refill the list from the store even without a record to work on, and that drops
    // Ghost.
    QCOMPARE(entriesOf(run.all), three);
    QCOMPARE(entriesOf(run.main), (QStringList{"Dentist", "Garden"}));
    QVERIFY(run.program.messages.seen.isEmpty());
}

// Supplies main() with the QApplication that widgets need. The include after it brings in the moc
// output that Q_OBJECT requires for a class defined in a .cpp file.
QTEST_MAIN(AllWindowTest)
#include "tst_all_window.moc"
