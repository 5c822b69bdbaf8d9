// What a screen reader is told while the user works the commands: each
// command is confirmed through its own window's status line once the file
// holds its result; focus and selection reports come only from the control
// that has the focus, never from a list refilled behind it; the emptied name
// box reports no selection change; a key that changes the month says the
// month. Runs where the toolkit sends accessibility reports (see
// run_accessible.sh); the reports are caught before they reach the bus.

#include "gui_support.h"
#include "windows/status_line.h"

#include <QAccessible>

namespace {

struct Report {
    QAccessible::Event type;
    QPointer<QObject> object;
    QString name;
    bool fromUnfocused;  // a focus or selection report about a control without the focus
};

QList<Report> &reports()
{
    static QList<Report> caught;
    return caught;
}

bool isFocusOrSelection(QAccessible::Event type)
{
    switch (type) {
    case QAccessible::Focus:
    case QAccessible::Selection:
    case QAccessible::SelectionAdd:
    case QAccessible::SelectionRemove:
    case QAccessible::SelectionWithin: return true;
    default: return false;
    }
}

void catchReport(QAccessibleEvent *event)
{
    QAccessibleInterface *face = event->accessibleInterface();
    const auto *widget = qobject_cast<const QWidget *>(event->object());
    reports().append({event->type(), event->object(), face ? face->text(QAccessible::Name) : QString(),
                      isFocusOrSelection(event->type()) && widget && !widget->hasFocus()});
}

// What the status line of `window` announced since the reports were cleared.
QStringList announcedIn(QWidget *window)
{
    const auto *line = window->findChild<StatusLine *>();
    QStringList said;
    for (const Report &r : reports()) {
        if (r.type == QAccessible::ObjectShow && r.object && line && r.object->parent() == line)
            said.append(r.name);
    }
    return said;
}

QStringList strays()
{
    QStringList found;
    for (const Report &r : reports()) {
        if (r.fromUnfocused)
            found.append(
                QStringLiteral("%1 from %2").arg(int(r.type)).arg(r.object ? r.object->objectName() : "?"));
    }
    return found;
}

bool selectionReportFrom(QObject *box)
{
    return std::any_of(reports().begin(), reports().end(), [box](const Report &r) {
        return r.object == box && r.type == QAccessible::TextSelectionChanged;
    });
}

// Shows and activates `window`, and waits until it is.
bool activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

}  // namespace

class CommandReportsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void commandIsConfirmedInItsWindowAlone_data();
    void commandIsConfirmedInItsWindowAlone();
    void monthKeySaysTheMonth_data();
    void monthKeySaysTheMonth();
};

void CommandReportsTest::initTestCase()
{
    QAccessible::installUpdateHandler(catchReport);
    QTRY_VERIFY2_WITH_TIMEOUT(QAccessible::isActive(), "no accessibility bus: run through run_accessible.sh",
                              10000);
}

void CommandReportsTest::commandIsConfirmedInItsWindowAlone_data()
{
    QTest::addColumn<bool>("inAll");
    QTest::addColumn<QString>("selected");  // empty: none
    QTest::addColumn<QString>("name");      // typed into the name box; empty: left as it is
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("readOnlyFile");
    QTest::addColumn<QStringList>("said");

    using L = QStringList;
    QTest::newRow("main Add") << false << ""
                              << "Bread" << mainButton::add << false << L{"Added Bread."};
    QTest::newRow("main Done") << false << "Dentist"
                               << "" << mainButton::done << false << L{"Dentist done."};
    QTest::newRow("main Set") << false << "Dentist"
                              << "Doctor" << mainButton::set << false << L{"Doctor set."};
    QTest::newRow("All Add") << true << ""
                             << "Bread" << allButton::add << false << L{"Added Bread."};
    QTest::newRow("All Remove") << true << "Taxes"
                                << "" << allButton::remove << false << L{"Removed Taxes."};
    QTest::newRow("All Set") << true << "Taxes"
                             << "Forms" << allButton::set << false << L{"Forms set."};
    // Nothing is confirmed that the file does not hold.
    QTest::newRow("main Add, name taken") << false << ""
                                          << "Garden" << mainButton::add << false << L{};
    QTest::newRow("All Add, name taken") << true << ""
                                         << "Taxes" << allButton::add << false << L{};
    QTest::newRow("main Done, not saved") << false << "Dentist"
                                          << "" << mainButton::done << true << L{};
    QTest::newRow("All Add, not saved") << true << ""
                                        << "Bread" << allButton::add << true << L{};
    QTest::newRow("All Set, not saved") << true << "Taxes"
                                        << "Forms" << allButton::set << true << L{};
}

void CommandReportsTest::commandIsConfirmedInItsWindowAlone()
{
    QFETCH(bool, inAll);
    QFETCH(QString, selected);
    QFETCH(QString, name);
    QFETCH(QString, button);
    QFETCH(bool, readOnlyFile);
    QFETCH(QStringList, said);
    Program program;
    program.copyFixture(threeFixture);
    program.start();
    QVERIFY(activate(program.main()));
    if (inAll)
        click(program.main(), mainButton::viewAll);
    QWidget *window = inAll ? static_cast<QWidget *>(program.all()) : program.main();
    QWidget *other = inAll ? static_cast<QWidget *>(program.main()) : program.all();
    QVERIFY(activate(window));
    if (!selected.isEmpty())
        clickEntryNamed(window, selected);
    if (!name.isEmpty())
        typeName(window, name);
    if (readOnlyFile)
        QVERIFY(QFile::setPermissions(program.path, QFileDevice::ReadOwner));
    QPushButton *pressed = buttonOf(window, button.toLatin1());
    pressed->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(pressed->hasFocus());
    QCoreApplication::processEvents();
    reports().clear();

    QTest::keyClick(pressed, Qt::Key_Space);
    QCoreApplication::processEvents();

    QCOMPARE(strays(), QStringList());
    QVERIFY(!selectionReportFrom(nameBoxOf(window)));
    QCOMPARE(announcedIn(window), said);
    QCOMPARE(announcedIn(other), QStringList());
    QCOMPARE(program.messages.seen.isEmpty(), said.size() == 1);
    // (A message box takes the focus; with no window manager here, it is not
    // given back at once.)
    if (program.messages.seen.isEmpty())
        QCOMPARE(QApplication::focusWidget(), pressed);
}

void CommandReportsTest::monthKeySaysTheMonth_data()
{
    QTest::addColumn<int>("from");  // the month shown first, from 0
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("said");
    QTest::newRow("Home, End") << 5 << QList<int>{Qt::Key_Home, Qt::Key_End}
                               << QStringList{"January.", "December."};
    QTest::newRow("Up, Down") << 5 << QList<int>{Qt::Key_Up, Qt::Key_Down} << QStringList{"May.", "June."};
    // A key that leaves the month as it was says nothing.
    QTest::newRow("End on December") << 11 << QList<int>{Qt::Key_End, Qt::Key_Down} << QStringList{};
    QTest::newRow("Home on January") << 0 << QList<int>{Qt::Key_Home, Qt::Key_Up} << QStringList{};
}

void CommandReportsTest::monthKeySaysTheMonth()
{
    QFETCH(int, from);
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, said);
    Program program;
    program.copyFixture(threeFixture);
    program.start();
    click(program.main(), mainButton::viewAll);
    frmAll *all = program.all();
    QVERIFY(activate(all));
    auto *month = control<QComboBox>(all, "whichMonth");
    month->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(month->hasFocus());
    // Set from code, as the selection display does: nothing to say.
    reports().clear();
    month->setCurrentIndex(from);
    QCOMPARE(announcedIn(all), QStringList());

    for (const int key : keys)
        QTest::keyClick(month, Qt::Key(key));
    QCoreApplication::processEvents();
    QCOMPARE(announcedIn(all), said);
    QCOMPARE(announcedIn(program.main()), QStringList());
}

QTEST_MAIN(CommandReportsTest)
#include "tst_command_reports.moc"
