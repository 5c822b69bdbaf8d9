// The main window: which objectives the today's list shows, the show step,
// and the commands Add, Done and Set.

#include "gui_support.h"

#include <optional>

namespace {

// A due moment relative to now: "now", "today" / "tomorrow" (at midnight), or a
// signed number with a unit: "-60s", "+2h", "+1d", "-1y". Nothing for a text
// that is none of these, so the row that holds it fails on its own.
std::optional<QDateTime> dueFrom(const QString &when, const QDateTime &now)
{
    if (when == "now")
        return now;
    // Midnight at the start of today is never later than `now`, so this moment counts as due at
    // any time of day.
    if (when == "today")
        return QDateTime(now.date(), QTime(0, 0));
    if (when == "tomorrow")
        return QDateTime(now.date().addDays(1), QTime(0, 0));
    // Needed before the unit is read, since back() must not be called on an empty string. A pair
    // such as "Name=" splits into two parts with an empty second one and ends here.
    if (when.isEmpty())
        return std::nullopt;
    // Everything but the last character is the amount, sign included: "-60s" gives -60 and "+2h"
    // gives 2.
    const int amount = when.chopped(1).toInt();
    switch (when.back().toLatin1()) {
    case 's': return now.addSecs(amount);
    // Hours are added as seconds, so "+2h" adds 7200. Days and years below move the calendar date
    // instead and keep the time of day.
    case 'h': return now.addSecs(amount * 3600);
    case 'd': return now.addDays(amount);
    case 'y': return now.addYears(amount);
    }
    // Reached when the last character is none of the four units.
    return std::nullopt;
}

// "Name=when" pairs to file entries, due relative to `now`. A pair that does
// not read is left out and named in `bad`, for the caller to fail on.
QList<Entry> entriesFrom(const QStringList &whens, const QDateTime &now, QString &bad)
{
    QList<Entry> entries;
    for (const QString &when : whens) {
        // A pair must give exactly two parts, so a name or a moment that itself holds '=' is
        // refused as a bad row.
        const QStringList parts = when.split('=');
        const std::optional<QDateTime> due = parts.size() == 2 ? dueFrom(parts[1], now) : std::nullopt;
        if (!due) {
            // A later bad pair overwrites an earlier one. That is enough for the caller, which
            // only needs a non-empty text to fail on and one pair to name.
            bad = "bad table row: " + when;
            continue;
        }
        // The description is made from the name, "about A" for "A", so a test can still tell which
        // record it is looking at after the name has been changed.
        entries.append({parts[0], "about " + parts[0], *due});
    }
    return entries;
}

// The current time without its milliseconds: 17:30:12.345 becomes 17:30:12.000. Moments derived
// from it with whole amounts have no fraction of a second either.
QDateTime wholeSecondNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
}

// The user actions after which the show step is expected to run. ClickSelectedAgain and
// KeyPressWithoutMove leave the selection where it was; the other three move it from the first
// entry to the second.
enum class Trigger { Click, ClickSelectedAgain, DoubleClick, KeyDownMoves, KeyPressWithoutMove };

}  // namespace

// The test table stores its cells as meta types, so addColumn and QFETCH need this for the enum.
// The macro specialises a Qt template and therefore has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Trigger)

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in the order declared here. A slot ending in _data is not a
    // test: it fills the table for the slot of the same name, which then runs once for each row.
    void todaysList_data();
    void todaysList();
    void namesAsTheLoadMadeThem();
    void showStep_data();
    void showStep();
    void focusArrivingSelectsNothing();
    void emptyListIgnoresTheUser();
    void entryWithoutRecordShowsNothing();
    void enterStartsNoCommand();

    void addAppendsAnObjectiveDueNow();
    void addEmptyDescriptionStoresPlaceholder();
    void addRefused_data();
    void addRefused();
    void addTwiceRefusesTheSecond();
    void addNameDifferingInLetterCase();
    void addNameWithLineBreakKeepsTheFile();

    void doneAndSetWithoutSelectionDoNothing_data();
    void doneAndSetWithoutSelectionDoNothing();
    void doneDeletesTheSelectedNotTheNamed();
    void doneOnTheSingleUpcomingEntry();
    void setChangesNameAndDescriptionOnly();
    void setToAnotherObjectivesName_data();
    void setToAnotherObjectivesName();
    void setOnTheSingleUpcomingEntry();
    void setEmptyNameRefused();
    void setEmptyDescriptionStoresPlaceholder();
};

// The rows pin one rule: objectives due at or before now are listed in store order, and when none
// is due the earliest one stands alone. The order of the pairs in `file` is the store order.
void MainWindowTest::todaysList_data()
{
    QTest::addColumn<QStringList>("file");
    QTest::addColumn<QStringList>("listed");

    QTest::newRow("no objectives") << QStringList{} << QStringList{};
    // By date the three due ones would read LastYear, Hour, Minute. The expected order is that of
    // the pairs with Future left out, so a sorted list would fail.
    QTest::newRow("due ones in store order, not date order")
        << QStringList{"Minute=-60s", "Future=+1d", "LastYear=-1y", "Hour=-1h"}
        << QStringList{"Minute", "LastYear", "Hour"};
    // The limit itself counts: an objective whose due moment equals the clock is already listed.
    QTest::newRow("due exactly now") << QStringList{"Past=-1d", "Now=now", "Soon=+1h"}
                                     << QStringList{"Past", "Now"};
    QTest::newRow("due at midnight today")
        << QStringList{"Midnight=today", "Later=+1d"} << QStringList{"Midnight"};
    // Past is due, so the rule for "nothing due" plays no part here. Tomorrow comes first in the
    // store and would lead the list if it were wrongly taken as due.
    QTest::newRow("midnight tomorrow is not due")
        << QStringList{"Tomorrow=tomorrow", "Past=-1h"} << QStringList{"Past"};
    // The earliest is neither first nor last in the store, so picking by position would not pass.
    QTest::newRow("nothing due: the earliest")
        << QStringList{"Third=+3d", "First=+1d", "Second=+2d"} << QStringList{"First"};
    // Both +1d moments are worked out from the same `now` and are therefore identical. Only the
    // store order can decide between Early and EarlyToo.
    QTest::newRow("nothing due: a tie goes to the first in store order")
        << QStringList{"Late=+5d", "Early=+1d", "EarlyToo=+1d"} << QStringList{"Early"};
    QTest::newRow("nothing due: a single objective") << QStringList{"Only=+1y"} << QStringList{"Only"};
}

void MainWindowTest::todaysList()
{
    QFETCH(QStringList, file);
    QFETCH(QStringList, listed);
    const QDateTime now = wholeSecondNow();
    // The clock and the entries share one `now`; with two separate readings "due exactly now"
    // could fall on either side of the limit. Declared before the program, the clock is also
    // destroyed after it.
    const FixedClock clock(now);
    Program program;
    QString bad;
    const QList<Entry> entries = entriesFrom(file, now, bad);
    // A pair that was left out would make the file shorter than the row says, so the test stops
    // here before it compares lists.
    QVERIFY2(bad.isEmpty(), qPrintable(bad));
    program.write(entries);
    program.start();

    QCOMPARE(entriesOf(program.main()), listed);
    // Selected and current are two different things in an item view: the caret may stand on an
    // entry while none is selected.
    QCOMPARE(selectedRowOf(program.main()), -1);
    QCOMPARE(currentRowOf(program.main()), listed.isEmpty() ? -1 : 0);  // the caret, on the first entry
    // The All Objectives window lists every objective, in store order.
    QStringList all;
    for (const Entry &e : entries)
        all.append(e.name);
    QCOMPARE(entriesOf(program.all()), all);
}

void MainWindowTest::namesAsTheLoadMadeThem()
{
    Program program;
    program.copyFixture("repeated_names.ini");
    program.start();
    QCOMPARE(entriesOf(program.main()), (QStringList{"A", "A1", "A11", "A2"}));
    // The entry at row 2 has names beginning alike on both sides of it. Its description "third"
    // shows that the click led to its own record and not to that of "A1" or "A2".
    clickEntry(program.main(), 2);
    QCOMPARE(nameBoxOf(program.main())->text(), QString("A11"));
    QCOMPARE(descriptionOf(program.main())->toPlainText(), QString("third"));
}

void MainWindowTest::showStep_data()
{
    QTest::addColumn<Trigger>("trigger");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    // The text is expected with a plain line feed because that is what the description box
    // returns, though the record itself holds CR LF.
    const QString dentist = "Call first\nBring the card";
    QTest::newRow("click") << Trigger::Click << "Garden"
                           << "Plant the roses";
    QTest::newRow("click on the selected entry again") << Trigger::ClickSelectedAgain << "Dentist" << dentist;
    QTest::newRow("double-click") << Trigger::DoubleClick << "Garden"
                                  << "Plant the roses";
    QTest::newRow("arrow key moves the selection") << Trigger::KeyDownMoves << "Garden"
                                                   << "Plant the roses";
    // The selection is on the first entry and the key is Up, so there is nowhere to go, yet the
    // entry has to be shown afresh.
    QTest::newRow("key press that moves nothing") << Trigger::KeyPressWithoutMove << "Dentist" << dentist;
}

void MainWindowTest::showStep()
{
    QFETCH(Trigger, trigger);
    QFETCH(QString, name);
    QFETCH(QString, description);
    Program program;
    program.copyFixture(threeFixture);
    program.start();
    frmMain *main = program.main();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    // Taxes is in the store but not in this list, so row 1 here is Garden, the third record.
    QCOMPARE(entriesOf(main), (QStringList{"Dentist", "Garden"}));

    clickEntry(main, 0);
    QCOMPARE(nameBoxOf(main)->text(), QString("Dentist"));
    // Both boxes are overwritten so that only a new show step can bring the expected texts back.
    // Without this, the two cases that stay on Dentist would pass even if nothing happened.
    typeName(main, "typed over");
    typeDescription(main, "typed over too");

    ObjectiveList *list = listOf(main);
    switch (trigger) {
    case Trigger::Click: clickEntry(main, 1); break;
    case Trigger::ClickSelectedAgain: clickEntry(main, 0); break;
    case Trigger::DoubleClick:
        // Mouse events of an item view go to its viewport, while the key events below go to the
        // list itself.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, entryCentre(list, 1));
        break;
    case Trigger::KeyDownMoves: QTest::keyClick(list, Qt::Key_Down); break;
    case Trigger::KeyPressWithoutMove: QTest::keyClick(list, Qt::Key_Up); break;
    }
    QCOMPARE(nameBoxOf(main)->text(), name);
    // CR LF in the description shows as a line break.
    QCOMPARE(descriptionOf(main)->toPlainText(), description);
}

void MainWindowTest::focusArrivingSelectsNothing()
{
    Program program;
    program.copyFixture(threeFixture);
    program.start();
    frmMain *main = program.main();
    QApplication::setActiveWindow(main);
    // Keyboard focus is only reported for the active window, so the focus checks have to wait for
    // this.
    QVERIFY(QTest::qWaitForWindowActive(main));
    ObjectiveList *list = listOf(main);
    // The window opens with the focus on the list, and nothing selected or shown.
    QTRY_COMPARE(QApplication::focusWidget(), list);
    QCOMPARE(selectedRowOf(main), -1);
    QCOMPARE(nameBoxOf(main)->text(), QString());

    // Tabbing round to the list again selects nothing either.
    for (int i = 0; i < 7; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Seven presses make exactly one round, each sent to the control that has the focus at that
    // moment. Adding or removing a tab stop, or a control that keeps the Tab key to itself,
    // changes that number and fails here.
    QCOMPARE(QApplication::focusWidget(), list);
    QCOMPARE(selectedRowOf(main), -1);
    QCOMPARE(nameBoxOf(main)->text(), QString());
    QCOMPARE(descriptionOf(main)->toPlainText(), QString());

    // Space selects the entry the focus is on, and that shows it.
    QTest::keyClick(list, Qt::Key_Space);
    // The caret was already on row 0 without a selection; Space turns the current entry into the
    // selected one.
    QCOMPARE(selectedRowOf(main), 0);
    QCOMPARE(nameBoxOf(main)->text(), QString("Dentist"));
}

void MainWindowTest::emptyListIgnoresTheUser()
{
    Program program;
    program.start();
    frmMain *main = program.main();
    // A marker: any show step, even one for a missing entry, would replace this text.
    typeName(main, "kept");
    ObjectiveList *list = listOf(main);
    // With no entries there is no entry centre to aim at, so a fixed point near the corner is
    // used.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(nameBoxOf(main)->text(), QString("kept"));
    QCOMPARE(list->count(), 0);
}

void MainWindowTest::entryWithoutRecordShowsNothing()
{
    Program program;
    program.copyFixture(threeFixture);
    program.start();
    frmMain *main = program.main();
    listOf(main)->append("Ghost");  // as if the store had lost it
    typeName(main, "kept");
    clickEntryNamed(main, "Ghost");
    QCOMPARE(nameBoxOf(main)->text(), QString("kept"));

    // Set and Done on it change and save nothing; the refresh shows the file again.
    const QByteArray before = program.bytes();
    // The name box still holds "kept", so a Set that went ahead would have a valid name to store.
    click(main, mainButton::set);
    QCOMPARE(program.bytes(), before);
    QCOMPARE(entriesOf(main), (QStringList{"Dentist", "Garden"}));
    // The refresh after Set removed the extra entry from the list, so it has to be put back before
    // Done can be tried on it.
    listOf(main)->append("Ghost");
    clickEntryNamed(main, "Ghost");
    click(main, mainButton::done);
    QCOMPARE(program.bytes(), before);
    QCOMPARE(entriesOf(main), (QStringList{"Dentist", "Garden"}));
    QVERIFY(program.messages.seen.isEmpty());
}

void MainWindowTest::enterStartsNoCommand()
{
    Program program;
    program.copyFixture(threeFixture);
    program.start();
    frmMain *main = program.main();
    const QByteArray before = program.bytes();
    clickEntry(main, 0);
    // With Dentist selected and an unused name typed, Add, Set and Done would each alter the file.
    // Unchanged bytes therefore rule out all three.
    typeName(main, "Fresh");
    QTest::keyClick(nameBoxOf(main), Qt::Key_Return);
    QTest::keyClick(nameBoxOf(main), Qt::Key_Escape);
    QCOMPARE(program.bytes(), before);
    QCOMPARE(selectedRowOf(main), 0);  // no refresh ran
}

void MainWindowTest::addAppendsAnObjectiveDueNow()
{
    Program program;
    program.copyFixture(threeFixture);
    program.start();
    frmMain *main = program.main();
    clickEntry(main, 0);  // the selection plays no part
    typeName(main, "Call Mum");
    // The click above filled the box with Dentist's description. It is emptied first so that the
    // keys typed next, including a real Return, make up the whole text.
    typeDescription(main, "");
    QTest::keyClicks(descriptionOf(main), "Sunday");
    QTest::keyClick(descriptionOf(main), Qt::Key_Return);
    QTest::keyClicks(descriptionOf(main), "after lunch");

    // The exact moment the command reads cannot be known, so it is enclosed between one reading
    // before the click and one after it.
    const LocalDateTime before = LocalDateTime::now();
    click(main, mainButton::add);
    const LocalDateTime after = LocalDateTime::now();

    QVERIFY2(program.messages.seen.isEmpty(), qPrintable(describe(program.messages.seen)));
    const QList<Record> records = program.records();
    QCOMPARE(records.size(), 4);
    QCOMPARE(records.last().name, QString("Call Mum"));
    // One line break takes three forms: a line feed in the box, CR LF in the record, and a
    // backslash followed by n in the file, where the value must stay on one line.
    QCOMPARE(records.last().todo, QString("Sunday\r\nafter lunch"));
    QVERIFY(before <= records.last().due && records.last().due <= after);
    QVERIFY(program.bytes().contains("Objective4=Sunday\\nafter lunch"));

    // Both lists were refilled from the file; nothing is selected; the boxes keep their texts.
    QCOMPARE(entriesOf(main), (QStringList{"Dentist", "Garden", "Call Mum"}));
    QCOMPARE(entriesOf(program.all()), (QStringList{"Dentist", "Taxes", "Garden", "Call Mum"}));
    QCOMPARE(selectedRowOf(main), -1);
    QCOMPARE(currentRowOf(main), 0);
    QCOMPARE(nameBoxOf(main)->text(), QString("Call Mum"));
    QCOMPARE(descriptionOf(main)->toPlainText(), QString("Sunday\nafter lunch"));

    // The new entry has its record now.
    typeName(main, "");
    clickEntryNamed(main, "Call Mum");
    QCOMPARE(nameBoxOf(main)->text(), QString("Call Mum"));
}

void MainWindowTest::addEmptyDescriptionStoresPlaceholder()
{
    Program program;
    program.start();
    frmMain *main = program.main();
    typeName(main, "Bare");
    click(main, mainButton::add);
    QCOMPARE(descriptionOf(main)->toPlainText(), QString("Put something here."));
    // value(0) gives a default record when the list is empty, so a failed Add shows up as a failed
    // comparison and not as an access out of range.
    QCOMPARE(program.records().value(0).todo, QString("Put something here."));
    QCOMPARE(entriesOf(main), QStringList{"Bare"});
}

void MainWindowTest::addRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("descriptionAfter");
    const QString duplicate = duplicateNameMessage;
    // The placeholder is put into the description box before the name is judged, so it stays there
    // even though the Add is refused.
    QTest::newRow("taken name, empty description") << "Taxes"
                                                   << "" << duplicate << "Put something here.";
    // Taxes is missing from the today's list, which shows that names are compared with the whole
    // store and not with the entries on view.
    QTest::newRow("taken name of an objective not listed here") << "Taxes"
                                                                << "mine" << duplicate << "mine";
    QTest::newRow("taken name, listed") << "Garden"
                                        << "mine" << duplicate << "mine";
    QTest::newRow("empty name") << ""
                                << "mine" << QString(emptyNameMessage) << "mine";
    QTest::newRow("empty name, empty description")
        << ""
        << "" << QString(emptyNameMessage) << "Put something here.";
}

void MainWindowTest::addRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QString, message);
    QFETCH(QString, descriptionAfter);
    Program program;
    program.copyFixture(threeFixture);
    program.start();
    frmMain *main = program.main();
    // Selecting a row gives the test something to lose: a refresh clears the selection, so row 1
    // still being selected at the end proves that none ran.
    clickEntry(main, 1);
    typeName(main, name);
    typeDescription(main, description);
    const QByteArray before = program.bytes();

    click(main, mainButton::add);

    QCOMPARE(program.messages.seen.size(), 1);
    const ShownMessage shown = program.messages.seen.first();
    QCOMPARE(shown.text, message);
    QCOMPARE(shown.title, QString("Orvane"));
    QCOMPARE(shown.icon, QMessageBox::NoIcon);
    QCOMPARE(shown.buttonCount, 1);
    QVERIFY(shown.okButton);
    QVERIFY(shown.modal);
    QCOMPARE(program.bytes(), before);
    // The objectives in memory are counted as well as the file compared, since a refused one could
    // have been added to the store without being saved.
    QCOMPARE(schedule.count(), 3);
    QCOMPARE(descriptionOf(main)->toPlainText(), descriptionAfter);
    QCOMPARE(selectedRowOf(main), 1);  // no refresh ran
    QCOMPARE(entriesOf(main), (QStringList{"Dentist", "Garden"}));
}

void MainWindowTest::addTwiceRefusesTheSecond()
{
    Program program;
    program.copyFixture(threeFixture);
    program.start();
    frmMain *main = program.main();
    typeName(main, "Twice");
    click(main, mainButton::add);
    QVERIFY(program.messages.seen.isEmpty());
    const QByteArray once = program.bytes();
    // Add keeps the texts in the boxes, so the second click offers the same name again without any
    // typing.
    click(main, mainButton::add);
    QCOMPARE(program.messages.seen.size(), 1);
    QCOMPARE(program.messages.seen.first().text, duplicateNameMessage);
    QCOMPARE(program.bytes(), once);
    QCOMPARE(program.names(), (QStringList{"Dentist", "Taxes", "Garden", "Twice"}));
}

void MainWindowTest::addNameDifferingInLetterCase()
{
    Program program;
    program.copyFixture(threeFixture);
    program.start();
    frmMain *main = program.main();
    // Names are compared with regard to letter case, so "dentist" is new beside "Dentist". The two
    // descriptions read at the end show that each entry finds its own record.
    typeName(main, "dentist");
    click(main, mainButton::add);
    QVERIFY(program.messages.seen.isEmpty());
    QCOMPARE(program.names(), (QStringList{"Dentist", "Taxes", "Garden", "dentist"}));
    QCOMPARE(entriesOf(main), (QStringList{"Dentist", "Garden", "dentist"}));
    clickEntryNamed(main, "dentist");
    QCOMPARE(descriptionOf(main)->toPlainText(), QString("Put something here."));
    clickEntryNamed(main, "Dentist");
    QCOMPARE(descriptionOf(main)->toPlainText(), QString("Call first\nBring the card"));
}

void MainWindowTest::addNameWithLineBreakKeepsTheFile()
{
    Program program;
    program.copyFixture(threeFixture);
    program.start();
    frmMain *main = program.main();
    // Set directly because Return typed into a line edit does not insert a line break. Written out
    // raw, the name would leave a line "Lines" in the file that is neither a key=value line nor a
    // section.
    nameBoxOf(main)->setText("Two\nLines");  // as pasted
    typeDescription(main, "pasted");
    click(main, mainButton::add);

    // Every line of the file is still a key=value line or the section.
    for (const QByteArray &line : program.bytes().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        QVERIFY2(trimmed.isEmpty() || trimmed.startsWith('[') || trimmed.contains('='), trimmed.constData());
    }
    const QList<Record> records = program.records();
    QCOMPARE(records.size(), 4);
    QCOMPARE(records[0].todo, QString("Call first\r\nBring the card"));
    QCOMPARE(records[2].name, QString("Garden"));
    // What takes the place of the line break is left open; the name only has to be non-empty and
    // on one line. The checks above make sure the records before it read back intact.
    QVERIFY(!records[3].name.isEmpty() && !records[3].name.contains('\n'));
    QCOMPARE(records[3].todo, QString("pasted"));
}

void MainWindowTest::doneAndSetWithoutSelectionDoNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Done") << mainButton::done;
    QTest::newRow("Set") << mainButton::set;
}

void MainWindowTest::doneAndSetWithoutSelectionDoNothing()
{
    QFETCH(QString, button);
    Program program;
    program.copyFixture(threeFixture);
    program.start();
    frmMain *main = program.main();
    // The typed name belongs to an existing objective, so a command that went by the name box
    // instead of the selection would find a record to act on.
    typeName(main, "Dentist");
    typeDescription(main, "");
    const QByteArray before = program.bytes();
    click(main, button.toLatin1());
    QCOMPARE(program.bytes(), before);
    QVERIFY(program.messages.seen.isEmpty());
    QCOMPARE(nameBoxOf(main)->text(), QString("Dentist"));
    // The box is still empty, so the step that fills in the placeholder was not reached either.
    QCOMPARE(descriptionOf(main)->toPlainText(), QString());
}

void MainWindowTest::doneDeletesTheSelectedNotTheNamed()
{
    Program program;
    program.copyFixture(threeFixture);
    program.start();
    frmMain *main = program.main();
    clickEntryNamed(main, "Dentist");
    // Selection and name box now point at different objectives. Garden surviving shows that Done
    // goes by the selection.
    typeName(main, "Garden");
    click(main, mainButton::done);
    QCOMPARE(program.names(), (QStringList{"Taxes", "Garden"}));
    QCOMPARE(entriesOf(main), QStringList{"Garden"});
    QCOMPARE(entriesOf(program.all()), (QStringList{"Taxes", "Garden"}));
    // Done empties both boxes, unlike Add and Set, which leave the texts standing.
    QCOMPARE(nameBoxOf(main)->text(), QString());
    QCOMPARE(descriptionOf(main)->toPlainText(), QString());
    QCOMPARE(selectedRowOf(main), -1);
    // The entries are numbered in the file and two are left, so a Name3 would be a leftover of the
    // old third entry.
    QVERIFY(!program.bytes().contains("Name3"));
}

void MainWindowTest::doneOnTheSingleUpcomingEntry()
{
    Program program;
    program.copyFixture("upcoming.ini");
    program.start();
    frmMain *main = program.main();
    QCOMPARE(entriesOf(main), QStringList{"Soonest"});
    clickEntry(main, 0);
    click(main, mainButton::done);
    // Nothing is due, so the list holds only the earliest objective. Once that is gone the choice
    // is made again, and Tied takes its place although Later comes before it in the store.
    QCOMPARE(entriesOf(main), QStringList{"Tied"});
    QCOMPARE(program.names(), (QStringList{"Later", "Tied", "Latest"}));
}

void MainWindowTest::setChangesNameAndDescriptionOnly()
{
    Program program;
    program.copyFixture(threeFixture);
    program.start();
    frmMain *main = program.main();
    const QList<Record> before = program.records();
    clickEntryNamed(main, "Dentist");
    // Ctrl+End puts the caret behind the last character, so the typed line is added to the stored
    // text and not placed in front of it.
    QTest::keyClick(descriptionOf(main), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(descriptionOf(main), Qt::Key_Return);
    QTest::keyClicks(descriptionOf(main), "and the letter");
    click(main, mainButton::set);

    // The expectation is the old list with one field changed. Comparing whole lists also catches a
    // changed due moment, a changed order or damage to another record.
    QList<Record> expected = before;
    expected[0].todo = "Call first\r\nBring the card\r\nand the letter";
    QCOMPARE(program.records(), expected);  // name and due as they were
    QCOMPARE(selectedRowOf(main), -1);
    QCOMPARE(nameBoxOf(main)->text(), QString("Dentist"));

    // The refresh after Set cleared the selection, and without one a second Set would do nothing.
    clickEntryNamed(main, "Dentist");
    typeName(main, "Doctor");
    click(main, mainButton::set);
    expected[0].name = "Doctor";
    QCOMPARE(program.records(), expected);
    QCOMPARE(entriesOf(main), (QStringList{"Doctor", "Garden"}));
    QCOMPARE(entriesOf(program.all()), (QStringList{"Doctor", "Taxes", "Garden"}));
}

void MainWindowTest::setToAnotherObjectivesName_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("newName");
    // Names and descriptions are both given in store order. The descriptions are the same in each
    // row, so the records must neither move nor trade places when a name changes.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("todos");
    // The earlier of the two in store order keeps the name; the later gets a number.
    QTest::newRow("a later objective's name")
        << "A"
        << "C" << QStringList{"C", "B", "C1"} << QStringList{"about A", "about B", "about C"};
    // Here the renamed objective is the later one and becomes "A1" itself. In the row above, the
    // renamed one comes earlier and keeps "C", while the untouched third objective turns into
    // "C1".
    QTest::newRow("an earlier objective's name")
        << "C"
        << "A" << QStringList{"A", "B", "A1"} << QStringList{"about A", "about B", "about C"};
    QTest::newRow("the same name in other letters")
        << "B"
        << "a" << QStringList{"A", "a", "C"} << QStringList{"about A", "about B", "about C"};
}

void MainWindowTest::setToAnotherObjectivesName()
{
    QFETCH(QString, selected);
    QFETCH(QString, newName);
    QFETCH(QStringList, names);
    QFETCH(QStringList, todos);
    Program program;
    QString bad;
    // All three lie in the past, so the today's list shows the whole store and can be compared
    // with the same names as the All Objectives list.
    const QList<Entry> entries = entriesFrom({"A=-3h", "B=-2h", "C=-1h"}, wholeSecondNow(), bad);
    QVERIFY2(bad.isEmpty(), qPrintable(bad));
    program.write(entries);
    program.start();
    frmMain *main = program.main();
    clickEntryNamed(main, selected);
    typeName(main, newName);
    click(main, mainButton::set);
    QVERIFY(program.messages.seen.isEmpty());  // this Set makes no duplicate-name test
    QStringList storedTodos;
    for (const Record &r : program.records())
        storedTodos.append(r.todo);
    QCOMPARE(program.names(), names);
    QCOMPARE(storedTodos, todos);
    QCOMPARE(entriesOf(main), names);
    QCOMPARE(entriesOf(program.all()), names);
}

void MainWindowTest::setOnTheSingleUpcomingEntry()
{
    Program program;
    program.copyFixture("upcoming.ini");
    program.start();
    frmMain *main = program.main();
    // The entry at row 0 of the list is the second record of the store, so a Set that took the row
    // for a store position would rename the wrong objective.
    const LocalDateTime due = program.records()[1].due;
    clickEntry(main, 0);
    typeName(main, "First");
    click(main, mainButton::set);
    QCOMPARE(entriesOf(main), QStringList{"First"});
    QCOMPARE(program.records()[1].name, QString("First"));
    QCOMPARE(program.records()[1].due, due);
}

void MainWindowTest::setEmptyNameRefused()
{
    Program program;
    program.copyFixture(threeFixture);
    program.start();
    frmMain *main = program.main();
    clickEntryNamed(main, "Garden");
    typeName(main, "");
    // Set judges the name before it touches the description, so the box stays empty. Add does it
    // the other way round and has already filled in the placeholder when it refuses.
    typeDescription(main, "");
    const QByteArray before = program.bytes();
    click(main, mainButton::set);
    QCOMPARE(program.messages.seen.size(), 1);
    QCOMPARE(program.messages.seen.first().text, emptyNameMessage);
    QCOMPARE(program.bytes(), before);
    QCOMPARE(selectedRowOf(main), 1);
    QCOMPARE(descriptionOf(main)->toPlainText(), QString());  // nothing changed, not even the box
}

void MainWindowTest::setEmptyDescriptionStoresPlaceholder()
{
    Program program;
    program.copyFixture(threeFixture);
    program.start();
    frmMain *main = program.main();
    clickEntryNamed(main, "Garden");
    // The name box still holds "Garden" from the click, so the name is valid and only the
    // description is missing.
    typeDescription(main, "");
    click(main, mainButton::set);
    QCOMPARE(descriptionOf(main)->toPlainText(), QString("Put something here."));
    const QList<Record> records = program.records();
    QCOMPARE(records.size(), 3);  // an empty description would have cut the list short
    QCOMPARE(records[2].todo, QString("Put something here."));
}

// Supplies main() with the application object that must exist before any widget. The include after
// it is needed because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
