// When windows exist, when they are shown, and when closing one ends the
// program: the start-up cascade, every row of both state tables, and the
// commands that create a closed window again.

#include "gui_support.h"

namespace {

// Starts the whole program on a copy of the fixture and checks which windows exist, show and
// survive as events arrive. pathTo gives the events that lead to a state, perform carries each one
// out on the real buttons and windows, and stateNow reads the result back as a state name. The
// program's own mainOpen and allOpen flags are half of that state, so two states can look alike on
// screen. Marks are typed after the state is reached and before the event under test, and a mark
// that is gone afterwards reveals a load step.
enum class Event { ViewAll, CloseMain, CloseAll, MainRefresh, AllRefresh };

const char *eventName(Event e)
{
    switch (e) {
    case Event::ViewAll: return "View All";
    case Event::CloseMain: return "close main";
    case Event::CloseAll: return "close All";
    case Event::MainRefresh: return "main refresh";
    case Event::AllRefresh: return "All refresh";
    }
    return "?";
}

// The state of the two windows and the two flags, by the names of the table.
QString stateNow()
{
    // Null stands for a window that does not exist, which the table tells apart from one that
    // exists but is hidden.
    const frmMain *main = existingMainWindow();
    const frmAll *all = existingAllWindow();
    const auto windowState = [](const QWidget *w) {
        return !w ? "none" : w->isVisible() ? "shown" : "hidden";
    };
    // The flags print as 1 or 0, so a started program reads "main shown, All hidden, mainOpen 1,
    // allOpen 0". The keys below must match this text exactly.
    const QString observed = QStringLiteral("main %1, All %2, mainOpen %3, allOpen %4")
                                 .arg(QLatin1String(windowState(main)), QLatin1String(windowState(all)))
                                 .arg(mainOpen)
                                 .arg(allOpen);
    // S1 and S5 differ in allOpen alone, and so do S2 and S4. That flag decides whether closing
    // the main window ends the program.
    static const QHash<QString, QString> named = {
        {"main shown, All hidden, mainOpen 1, allOpen 0", "S1"},
        {"main shown, All shown, mainOpen 1, allOpen 0", "S2"},
        {"main shown, All none, mainOpen 1, allOpen 0", "S3"},
        {"main shown, All shown, mainOpen 1, allOpen 1", "S4"},
        {"main shown, All hidden, mainOpen 1, allOpen 1", "S5"},
        {"main none, All shown, mainOpen 0, allOpen 1", "S6"},
        {"main hidden, All shown, mainOpen 1, allOpen 0", "S7"},
    };
    // A combination outside the table comes back as the observed text, so a failed comparison
    // shows what was found.
    return named.value(observed, observed);
}

// Counts up through the whole run and is never reset, so no two refreshes type the same name.
int uniqueNumber = 0;

// The window an event acts on must exist, as it is used without a null check: close main cannot
// follow from S6, nor close All from S3.
void perform(Event event)
{
    switch (event) {
    case Event::ViewAll: click(existingMainWindow(), mainButton::viewAll); break;
    case Event::CloseMain: existingMainWindow()->close(); break;
    case Event::CloseAll: existingAllWindow()->close(); break;
    // A refresh is brought about as a user would do it, by adding a new entry. This overwrites the
    // name box of that window.
    case Event::MainRefresh:
        typeName(existingMainWindow(), QStringLiteral("Main %1").arg(++uniqueNumber));
        click(existingMainWindow(), mainButton::add);
        break;
    case Event::AllRefresh:
        typeName(existingAllWindow(), QStringLiteral("All %1").arg(++uniqueNumber));
        click(existingAllWindow(), allButton::add);
        break;
    }
    // Deferred deletes normally wait for the event loop, which does not run between steps.
    // Carrying them out here means a closed window is really gone when its QPointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// How each state is reached from start-up.
QList<Event> pathTo(const QString &state)
{
    using E = Event;
    // Each path can be followed in stateTable_data: for S7 the steps pass through S2, S3, S4 and
    // S6. An unknown name would give an empty path, the same as S1.
    static const QHash<QString, QList<Event>> paths = {
        {"S1", {}},
        {"S2", {E::ViewAll}},
        {"S3", {E::ViewAll, E::CloseAll}},
        {"S4", {E::ViewAll, E::CloseAll, E::ViewAll}},
        {"S5", {E::ViewAll, E::CloseAll, E::MainRefresh}},
        {"S6", {E::ViewAll, E::CloseAll, E::ViewAll, E::CloseMain}},
        {"S7", {E::ViewAll, E::CloseAll, E::ViewAll, E::CloseMain, E::AllRefresh}},
    };
    return paths.value(state);
}

// Marks typed into a window: a load step would reset them.
const DateFields allMark{"January", "31", "2030"};
// Goes into the description because a main refresh types into the name box and would wipe a mark
// there.
const QString mainMark = QStringLiteral("main window mark");

void markWindows()
{
    // Either window may be missing: S3 has no All window and S6 no main window.
    if (frmAll *all = existingAllWindow())
        enterDate(all, 0, allMark.day, allMark.year);
    if (frmMain *main = existingMainWindow())
        typeDescription(main, mainMark);
}

// A window that its load step has just filled: today's date (All), every
// list entry from the file, empty name and description boxes.
void verifyFreshlyLoaded(QWidget *window, const QString &path, const QDate &today)
{
    // A failed check leaves only this helper. The test is marked as failed but its caller carries
    // on.
    QCOMPARE(nameBoxOf(window)->text(), QString());
    QCOMPARE(descriptionOf(window)->toPlainText(), QString());
    QCOMPARE(selectedRowOf(window), -1);
    if (auto *all = qobject_cast<frmAll *>(window)) {
        QVERIFY(showsToday(all, today));
        QCOMPARE(entriesOf(all), namesIn(path));
    } else {
        // The main window shows only part of the file, Dentist and Garden but not Taxes in the
        // fixture, so its list cannot be compared with every name in it.
        QVERIFY(!entriesOf(window).isEmpty());
    }
}

}  // namespace

Q_DECLARE_METATYPE(Event)

class LifetimeTest : public QObject {
    Q_OBJECT
private slots:
    void startUpCascade();
    void firstViewAllRunsNoLoadStep();
    void stateTable_data();
    void stateTable();
    void mainCommandCreatesTheClosedAllWindow_data();
    void mainCommandCreatesTheClosedAllWindow();
    void allCommandCreatesTheClosedMainWindow_data();
    void allCommandCreatesTheClosedMainWindow();
    void viewAllWhileShownKeepsWhatWasTyped();
    void newAllWindowStartsFromItsLayout();
};

void LifetimeTest::startUpCascade()
{
    Program program;
    program.copyFixture(threeFixture);
    // Read before the start, because the load step fills in the date while the program starts.
    const QDate today = QDate::currentDate();
    program.start();

    QCOMPARE(iniPath, program.path);
    QVERIFY(program.main() && program.main()->isVisible());
    QCOMPARE(program.main()->windowTitle(), QString("Orvane 1.0"));
    QCOMPARE(entriesOf(program.main()), (QStringList{"Dentist", "Garden"}));
    // The All Objectives window exists hidden, filled, with today's date; the
    // main window's load step cleared allOpen after it.
    frmAll *all = program.all();
    QVERIFY(all);
    QVERIFY(!all->isVisible());
    verifyFreshlyLoaded(all, program.path, today);
    // Taxes appears here and not in the main list above; its date in the fixture lies in 2090.
    QCOMPARE(entriesOf(all), (QStringList{"Dentist", "Taxes", "Garden"}));
    QVERIFY(mainOpen);
    QVERIFY(!allOpen);
    QCOMPARE(stateNow(), QString("S1"));
}

void LifetimeTest::firstViewAllRunsNoLoadStep()
{
    Program program;
    program.copyFixture(threeFixture);
    program.start();
    const QPointer<frmAll> hidden = program.all();
    markWindows();
    click(program.main(), mainButton::viewAll);
    QCOMPARE(program.all(), hidden.data());
    QVERIFY(hidden->isVisible());
    // The typed date is still there, so showing the window did not load it again.
    QCOMPARE(dateFieldsOf(hidden), allMark);
    // Stays clear although the window is now visible, which is what separates S2 from S4.
    QVERIFY(!allOpen);
}

void LifetimeTest::stateTable_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<Event>("event");
    QTest::addColumn<QString>("to");  // "ends": the program ends

    // Builds the row name from state and event, such as "S1, View All", so a failure names its
    // table row.
    const auto row = [](const char *from, Event event, const char *to) {
        QTest::addRow("%s, %s", from, eventName(event))
            << QString::fromLatin1(from) << event << QString::fromLatin1(to);
    };
    row("S1", Event::ViewAll, "S2");
    row("S1", Event::CloseMain, "ends");
    row("S1", Event::MainRefresh, "S1");
    row("S2", Event::ViewAll, "S2");
    // The All window is on screen, yet allOpen is 0, so the program ends. In S4, with the same
    // windows and allOpen 1, the same event leads to S6.
    row("S2", Event::CloseMain, "ends");
    row("S2", Event::CloseAll, "S3");
    row("S2", Event::MainRefresh, "S2");
    row("S2", Event::AllRefresh, "S2");
    row("S3", Event::ViewAll, "S4");
    row("S3", Event::CloseMain, "ends");
    // The command creates the missing All window but leaves it hidden, hence S5 and not S4.
    row("S3", Event::MainRefresh, "S5");
    row("S4", Event::ViewAll, "S4");
    row("S4", Event::CloseMain, "S6");
    row("S4", Event::CloseAll, "S3");
    row("S4", Event::MainRefresh, "S4");
    row("S4", Event::AllRefresh, "S4");
    row("S5", Event::ViewAll, "S4");
    // Only the hidden All Objectives window would be left: the program ends.
    row("S5", Event::CloseMain, "ends");
    row("S6", Event::CloseAll, "ends");
    // The main window comes back hidden, and its load step clears allOpen, as it does at start-up.
    row("S6", Event::AllRefresh, "S7");
    // Only the hidden main window would be left: the program ends.
    row("S7", Event::CloseAll, "ends");
    row("S7", Event::AllRefresh, "S7");
}

void LifetimeTest::stateTable()
{
    QFETCH(QString, from);
    QFETCH(Event, event);
    QFETCH(QString, to);
    Program program;
    program.copyFixture(threeFixture);
    program.start();
    for (Event step : pathTo(from))
        perform(step);
    // Confirms the starting point first, so a wrong path is not mistaken for a wrong transition.
    QCOMPARE(stateNow(), from);
    QCOMPARE(program.endCount, 0);

    markWindows();
    // A QPointer turns null when its window is deleted, so it tells a surviving window from a new
    // one, which a plain pointer could not do reliably.
    const QPointer<frmMain> mainBefore = program.main();
    const QPointer<frmAll> allBefore = program.all();
    const QDate today = QDate::currentDate();
    perform(event);

    if (to == "ends") {
        QCOMPARE(program.endCount, 1);  // once: no other window ran its close step
        QVERIFY(!program.main());
        QVERIFY(!program.all());
        QVERIFY(mainBefore.isNull());
        QVERIFY(allBefore.isNull());
        return;
    }
    QCOMPARE(program.endCount, 0);
    QCOMPARE(stateNow(), to);

    // A window that lives on is the same window, with no second load step; a
    // window that was missing has been created and loaded.
    if (mainBefore && program.main()) {
        QCOMPARE(program.main(), mainBefore.data());
        // The same address alone would not rule out a second load step; the surviving mark does.
        QCOMPARE(descriptionOf(program.main())->toPlainText(), mainMark);
    } else if (program.main()) {
        verifyFreshlyLoaded(program.main(), program.path, today);
    }
    if (allBefore && program.all()) {
        QCOMPARE(program.all(), allBefore.data());
        QCOMPARE(dateFieldsOf(program.all()), allMark);
    } else if (program.all()) {
        verifyFreshlyLoaded(program.all(), program.path, today);
    }
    // A closed window is gone for good.
    if (!program.main())
        QVERIFY(mainBefore.isNull());
    if (!program.all())
        QVERIFY(allBefore.isNull());
}

void LifetimeTest::mainCommandCreatesTheClosedAllWindow_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Add") << mainButton::add;
    QTest::newRow("Done") << mainButton::done;
    QTest::newRow("Set") << mainButton::set;
}

void LifetimeTest::mainCommandCreatesTheClosedAllWindow()
{
    QFETCH(QString, button);
    Program program;
    program.copyFixture(threeFixture);
    program.start();
    perform(Event::ViewAll);
    perform(Event::CloseAll);
    QVERIFY(!program.all());

    frmMain *main = program.main();
    // One preparation serves all three buttons: an entry is selected and a different name typed.
    clickEntryNamed(main, "Garden");
    typeName(main, "Orchard");
    const QDate today = QDate::currentDate();
    click(main, button.toLatin1());
    // The click does not go through perform, so pending deletes are carried out here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(program.all());
    QVERIFY(!program.all()->isVisible());
    verifyFreshlyLoaded(program.all(), program.path, today);
    QCOMPARE(stateNow(), QString("S5"));

    // "View All" shows it as it is, with no second load step.
    const QPointer<frmAll> created = program.all();
    markWindows();
    perform(Event::ViewAll);
    QCOMPARE(program.all(), created.data());
    QCOMPARE(dateFieldsOf(created), allMark);
    QCOMPARE(stateNow(), QString("S4"));
}

void LifetimeTest::allCommandCreatesTheClosedMainWindow_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("mainList");
    // Add keeps Garden and puts Orchard after it, Remove drops Garden, and Set puts Orchard in its
    // place. Taxes is in none of the lists, as at start-up.
    QTest::newRow("Add") << allButton::add << QStringList{"Dentist", "Garden", "Orchard"};
    QTest::newRow("Remove") << allButton::remove << QStringList{"Dentist"};
    QTest::newRow("Set") << allButton::set << QStringList{"Dentist", "Orchard"};
}

void LifetimeTest::allCommandCreatesTheClosedMainWindow()
{
    QFETCH(QString, button);
    QFETCH(QStringList, mainList);
    Program program;
    program.copyFixture(threeFixture);
    program.start();
    for (Event step : pathTo("S6"))
        perform(step);
    QVERIFY(!program.main());

    frmAll *all = program.all();
    clickEntryNamed(all, "Garden");
    typeName(all, "Orchard");
    if (button == allButton::add)
        all->resetDate();
    click(all, button.toLatin1());

    frmMain *main = program.main();
    QVERIFY(main);
    // The command brings the main window back without showing it, so the state is S7.
    QVERIFY(!main->isVisible());
    QCOMPARE(entriesOf(main), mainList);
    QCOMPARE(selectedRowOf(main), -1);
    QCOMPARE(nameBoxOf(main)->text(), QString());
    QCOMPARE(iniPath, program.path);
    QCOMPARE(stateNow(), QString("S7"));
    QCOMPARE(program.endCount, 0);
}

void LifetimeTest::viewAllWhileShownKeepsWhatWasTyped()
{
    Program program;
    program.copyFixture(threeFixture);
    program.start();
    perform(Event::ViewAll);
    frmAll *all = program.all();
    clickEntryNamed(all, "Taxes");
    // Typed after the entry is clicked, so the box differs from the selected entry and a repeated
    // fill would show.
    typeName(all, "half typed");
    typeDescription(all, "more");
    perform(Event::ViewAll);
    QCOMPARE(program.all(), all);
    // Rows count from 0 in the order Dentist, Taxes, Garden.
    QCOMPARE(selectedRowOf(all), 1);
    QCOMPARE(nameBoxOf(all)->text(), QString("half typed"));
    QCOMPARE(descriptionOf(all)->toPlainText(), QString("more"));
    // These are the values of Taxes, left by the click, not today's date as after a load step.
    QCOMPARE(dateFieldsOf(all), (DateFields{"January", "15", "2090"}));
}

// A window created again holds what its layout gives, not what the closed one held.
void LifetimeTest::newAllWindowStartsFromItsLayout()
{
    Program program;
    program.copyFixture(threeFixture);
    program.start();
    perform(Event::ViewAll);
    clickEntryNamed(program.all(), "Taxes");
    typeName(program.all(), "typed before closing");
    perform(Event::CloseAll);
    const QDate today = QDate::currentDate();
    perform(Event::ViewAll);
    QVERIFY(program.all()->isVisible());
    verifyFreshlyLoaded(program.all(), program.path, today);
    // Set this time, unlike after the first View All, because the window had to be created and
    // loaded anew.
    QVERIFY(allOpen);
}

QTEST_MAIN(LifetimeTest)
#include "tst_lifetime.moc"
