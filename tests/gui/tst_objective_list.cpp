// The objectives list on its own: refills, appends and removals, the show
// step it reports, the caret and the keys, clicks that keep the selection,
// tooltips, the focus marking, and what a screen reader reads.

#include "gui_support.h"

#include <QAccessible>
#include <QVBoxLayout>

namespace {

const QStringList three = {"Dentist", "Taxes", "Garden"};

// A shown window holding the list and a box that can take the focus from it.
// Every show step the list reports is recorded with the entry selected then.
struct Host {
    Host()
    {
        auto *layout = new QVBoxLayout(&window);
        list = new ObjectiveList(&window);
        other = new QLineEdit(&window);
        layout->addWidget(list);
        layout->addWidget(other);
        QObject::connect(list, &ObjectiveList::showRequested, list,
                         [this] { reported.append(selectedRowIn(list)); });
        window.resize(200, 300);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    bool active() { return QTest::qWaitForWindowActive(&window); }
    void click(int row) { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entryCentre(list, row)); }

    QWidget window;
    ObjectiveList *list;
    QLineEdit *other;
    QList<int> reported;  // the selected row at each show step
};

enum class Action { Click, ClickSelectedAgain, DoubleClick, KeyDown, KeyUpAtTheTop, KeyEnd, Space };

void act(Host &host, Action action)
{
    switch (action) {
    case Action::Click: host.click(2); break;
    case Action::ClickSelectedAgain: host.click(0); break;
    case Action::DoubleClick:
        QTest::mouseDClick(host.list->viewport(), Qt::LeftButton, {}, entryCentre(host.list, 1));
        break;
    case Action::KeyDown: QTest::keyClick(host.list, Qt::Key_Down); break;
    case Action::KeyUpAtTheTop: QTest::keyClick(host.list, Qt::Key_Up); break;
    case Action::KeyEnd: QTest::keyClick(host.list, Qt::Key_End); break;
    case Action::Space: QTest::keyClick(host.list, Qt::Key_Space); break;
    }
}

// The names a screen reader gets for the list's entries.
QStringList spokenEntries(ObjectiveList *list)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(list);
    QStringList names;
    for (int i = 0; i < face->childCount(); ++i)
        names.append(face->child(i)->text(QAccessible::Name));
    return names;
}

}  // namespace

Q_DECLARE_METATYPE(Action)

class ObjectiveListTest : public QObject {
    Q_OBJECT
private slots:
    void showStep_data();
    void showStep();
    void focusArrivingSelectsNothing_data();
    void focusArrivingSelectsNothing();
    void keysFromNoSelection_data();
    void keysFromNoSelection();
    void clicksKeepTheSelection_data();
    void clicksKeepTheSelection();
    void refillLeavesNothingSelectedOrCurrent_data();
    void refillLeavesNothingSelectedOrCurrent();
    void appendKeepsTheSelection();
    void removeAtReportsNothing_data();
    void removeAtReportsNothing();
    void entriesCannotBeEdited();
    void screenReaderReadsTheNames();
    void fullSchedule();
};

void ObjectiveListTest::showStep_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("firstSeen");  // the selection at the first report
    QTest::addColumn<int>("lastSeen");   // ... and at the last
    // Entry 0 is selected before each action.
    QTest::newRow("click another entry") << Action::Click << 2 << 2;
    QTest::newRow("click the selected entry again") << Action::ClickSelectedAgain << 0 << 0;
    QTest::newRow("double-click") << Action::DoubleClick << 1 << 1;
    // A key is reported before the list handles it; the move it makes comes after.
    QTest::newRow("Down") << Action::KeyDown << 0 << 1;
    QTest::newRow("End") << Action::KeyEnd << 0 << 2;
    QTest::newRow("Up on the first entry moves nothing") << Action::KeyUpAtTheTop << 0 << 0;
    QTest::newRow("Space on the selected entry") << Action::Space << 0 << 0;
}

void ObjectiveListTest::showStep()
{
    QFETCH(Action, action);
    QFETCH(int, firstSeen);
    QFETCH(int, lastSeen);
    Host host;
    QVERIFY(host.active());
    host.list->refill(three);
    host.click(0);
    QCOMPARE(host.list->selectedPosition(), 0);
    host.reported.clear();

    act(host, action);
    QVERIFY(!host.reported.isEmpty());
    QCOMPARE(host.reported.first(), firstSeen);
    QCOMPARE(host.reported.last(), lastSeen);
    QCOMPARE(host.list->selectedPosition(), lastSeen);
    QCOMPARE(selectedRowIn(host.list), lastSeen);
}

void ObjectiveListTest::focusArrivingSelectsNothing_data()
{
    QTest::addColumn<Qt::FocusReason>("reason");
    QTest::newRow("Tab") << Qt::TabFocusReason;
    QTest::newRow("Shift+Tab") << Qt::BacktabFocusReason;
    QTest::newRow("window activated") << Qt::ActiveWindowFocusReason;
    QTest::newRow("shortcut") << Qt::ShortcutFocusReason;
    QTest::newRow("program") << Qt::OtherFocusReason;
    QTest::newRow("mouse") << Qt::MouseFocusReason;
}

// The caret waits on the first entry, whatever brings the focus; nothing is
// selected and nothing shown until a key or a click selects. Space then
// selects the entry under the caret, and that shows it.
void ObjectiveListTest::focusArrivingSelectsNothing()
{
    QFETCH(Qt::FocusReason, reason);
    Host host;
    QVERIFY(host.active());
    host.other->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), host.other);
    host.list->refill(three);

    host.list->setFocus(reason);
    QTRY_COMPARE(QApplication::focusWidget(), host.list);
    QCOMPARE(host.list->currentIndex().row(), 0);
    QCOMPARE(selectedRowIn(host.list), -1);
    QCOMPARE(host.list->selectedPosition(), -1);
    QCOMPARE(host.reported, QList<int>());

    // Away and back again.
    host.other->setFocus(Qt::TabFocusReason);
    host.list->setFocus(reason);
    QCOMPARE(selectedRowIn(host.list), -1);
    QCOMPARE(host.reported, QList<int>());

    QTest::keyClick(host.list, Qt::Key_Space);
    QCOMPARE(host.list->selectedPosition(), 0);
    QCOMPARE(host.reported.last(), 0);
}

void ObjectiveListTest::keysFromNoSelection_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("selected");  // the entry the key selects and shows
    const QStringList many = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                              "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    // The caret starts on the first entry, so Down goes on to the second.
    QTest::newRow("Down, several") << three << int(Qt::Key_Down) << 1;
    QTest::newRow("Up, several") << three << int(Qt::Key_Up) << 0;
    QTest::newRow("Home, several") << three << int(Qt::Key_Home) << 0;
    QTest::newRow("End, several") << three << int(Qt::Key_End) << 2;
    QTest::newRow("Space, several") << three << int(Qt::Key_Space) << 0;
    QTest::newRow("Page Down, several") << three << int(Qt::Key_PageDown) << 2;
    QTest::newRow("Page Up, several") << three << int(Qt::Key_PageUp) << 0;
    QTest::newRow("Page Down, more than a page") << many << int(Qt::Key_PageDown) << -2;  // somewhere inside
    // One entry: no key can move the caret, each still selects the entry.
    const QStringList one = {"Dentist"};
    for (const int key : {int(Qt::Key_Down), int(Qt::Key_Up), int(Qt::Key_Home), int(Qt::Key_End),
                          int(Qt::Key_PageDown), int(Qt::Key_PageUp), int(Qt::Key_Space)})
        QTest::newRow(qPrintable(QStringLiteral("%1, one entry").arg(QKeySequence(key).toString())))
            << one << key << 0;
}

// A movement key selects the entry the caret lands on, also when it cannot
// move, and the show step sees that selection.
void ObjectiveListTest::keysFromNoSelection()
{
    QFETCH(QStringList, names);
    QFETCH(int, key);
    QFETCH(int, selected);
    Host host;
    QVERIFY(host.active());
    host.list->refill(names);
    host.list->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), host.list);

    QTest::keyClick(host.list, Qt::Key(key));
    const int row = host.list->selectedPosition();
    if (selected == -2)
        QVERIFY2(row > 1 && row < names.size() - 1, qPrintable(QString::number(row)));
    else
        QCOMPARE(row, selected);
    QCOMPARE(host.list->currentIndex().row(), row);
    QVERIFY(!host.reported.isEmpty());
    QCOMPARE(host.reported.last(), row);

    // The same key once more on a selected entry that cannot move keeps it selected.
    if (key != Qt::Key_Down && key != Qt::Key_PageDown) {
        QTest::keyClick(host.list, Qt::Key(key));
        QCOMPARE(host.list->selectedPosition(), row);
    }
}

void ObjectiveListTest::clicksKeepTheSelection_data()
{
    QTest::addColumn<int>("row");  // the entry clicked, -1: the empty space below the entries
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<int>("selected");
    QTest::newRow("empty space") << -1 << false << 1;
    QTest::newRow("Ctrl on empty space") << -1 << true << 1;
    QTest::newRow("Ctrl on the selected entry") << 1 << true << 1;
    QTest::newRow("Ctrl on another entry") << 2 << true << 2;
    QTest::newRow("the selected entry again") << 1 << false << 1;
}

// A single-selection list keeps its selection until another entry is chosen.
void ObjectiveListTest::clicksKeepTheSelection()
{
    QFETCH(int, row);
    QFETCH(bool, ctrl);
    QFETCH(int, selected);
    Host host;
    QVERIFY(host.active());
    host.list->refill(three);
    host.click(1);
    QCOMPARE(host.list->selectedPosition(), 1);
    host.reported.clear();

    const QRect last = host.list->visualRect(host.list->model()->index(2, 0));
    const QPoint at = row < 0 ? QPoint(last.center().x(), last.bottom() + 20) : entryCentre(host.list, row);
    QVERIFY(host.list->viewport()->rect().contains(at));
    const Qt::KeyboardModifiers modifiers = ctrl ? Qt::ControlModifier : Qt::NoModifier;
    QTest::mouseClick(host.list->viewport(), Qt::LeftButton, modifiers, at);
    QCOMPARE(host.list->selectedPosition(), selected);
    QCOMPARE(selectedRowIn(host.list), selected);
    for (const int seen : host.reported)
        QCOMPARE(seen, selected);
    // Dragging from empty space chooses nothing either.
    if (row < 0) {
        QTest::mousePress(host.list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(host.list->viewport(), Qt::LeftButton, {}, at + QPoint(0, 5));
        QCOMPARE(host.list->selectedPosition(), selected);
    }
}

void ObjectiveListTest::refillLeavesNothingSelectedOrCurrent_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::newRow("the same names") << three;
    QTest::newRow("more names") << three + QStringList{"Market", "Letter"};
    QTest::newRow("fewer names than the selected position") << QStringList{"Dentist"};
    QTest::newRow("no names") << QStringList{};
    QTest::newRow("repeated and empty names") << QStringList{"A", "A", ""};
}

void ObjectiveListTest::refillLeavesNothingSelectedOrCurrent()
{
    QFETCH(QStringList, names);
    Host host;
    QVERIFY(host.active());
    host.list->refill(three);
    host.click(2);
    QTest::keyClick(host.list, Qt::Key_Up);
    QCOMPARE(selectedRowIn(host.list), 1);
    host.reported.clear();

    host.list->refill(names);
    QCOMPARE(textsIn(host.list), names);
    QCOMPARE(host.list->count(), names.size());
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(host.list->textAt(i), names[i]);
    QCOMPARE(selectedRowIn(host.list), -1);
    QCOMPARE(host.list->selectedPosition(), -1);
    // The caret is back on the first entry.
    QCOMPARE(host.list->currentIndex().row(), names.isEmpty() ? -1 : 0);
    QCOMPARE(host.reported, QList<int>());
    // The list keeps the focus, and Down then goes on from the caret.
    QCOMPARE(QApplication::focusWidget(), host.list);
    if (!names.isEmpty()) {
        QTest::keyClick(host.list, Qt::Key_Down);
        QCOMPARE(host.list->selectedPosition(), qMin(1, int(names.size()) - 1));
    }
}

// All Objectives' Add: the name goes at the end; what was selected and current stays.
void ObjectiveListTest::appendKeepsTheSelection()
{
    Host host;
    QVERIFY(host.active());
    host.list->append("First");
    QCOMPARE(textsIn(host.list), QStringList{"First"});
    QCOMPARE(host.list->selectedPosition(), -1);

    host.list->refill(three);
    host.click(1);
    host.reported.clear();
    host.list->append("Aardvark");
    host.list->append("Taxes");  // a repeated name is appended as it is
    QCOMPARE(textsIn(host.list), (three + QStringList{"Aardvark", "Taxes"}));
    QCOMPARE(host.list->count(), 5);
    QCOMPARE(host.list->textAt(4), QString("Taxes"));
    QCOMPARE(host.list->selectedPosition(), 1);
    QCOMPARE(host.list->currentIndex().row(), 1);
    QCOMPARE(host.reported, QList<int>());
    host.click(3);
    QCOMPARE(host.reported.last(), 3);
}

void ObjectiveListTest::removeAtReportsNothing_data()
{
    QTest::addColumn<int>("selected");  // -1: none
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("the selected first entry") << 0 << 0 << QStringList{"Taxes", "Garden"};
    QTest::newRow("the selected middle entry") << 1 << 1 << QStringList{"Dentist", "Garden"};
    QTest::newRow("the selected last entry") << 2 << 2 << QStringList{"Dentist", "Taxes"};
    QTest::newRow("an entry that is not selected") << 0 << 2 << QStringList{"Dentist", "Taxes"};
    QTest::newRow("with none selected") << -1 << 1 << QStringList{"Dentist", "Garden"};
}

void ObjectiveListTest::removeAtReportsNothing()
{
    QFETCH(int, selected);
    QFETCH(int, position);
    QFETCH(QStringList, left);
    Host host;
    QVERIFY(host.active());
    host.list->refill(three);
    if (selected >= 0)
        host.click(selected);
    host.reported.clear();
    host.list->removeAt(position);
    QCOMPARE(textsIn(host.list), left);
    QCOMPARE(host.list->count(), left.size());
    QCOMPARE(host.reported, QList<int>());
}

// A double-click or F2 on an entry opens no editor: the names are the store's keys.
void ObjectiveListTest::entriesCannotBeEdited()
{
    Host host;
    QVERIFY(host.active());
    host.list->refill(three);
    host.list->setFocus();
    QTest::mouseDClick(host.list->viewport(), Qt::LeftButton, {}, entryCentre(host.list, 1));
    QVERIFY(host.list->findChildren<QLineEdit *>().isEmpty());
    QTest::keyClicks(QApplication::focusWidget(), "Xy");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(host.list, Qt::Key_F2);
    QVERIFY(host.list->findChildren<QLineEdit *>().isEmpty());
    QCOMPARE(QApplication::focusWidget(), host.list);
    QTest::keyClicks(host.list, "Xy");
    QTest::keyClick(host.list, Qt::Key_Return);
    QCOMPARE(textsIn(host.list), three);
}

// A screen reader reads each entry as its name, an appended one too. (The
// offscreen platform has no accessibility bridge, so Qt renews no entry it
// has read once; the end-to-end tests read the lists again after changes.)
void ObjectiveListTest::screenReaderReadsTheNames()
{
    Host host;
    QVERIFY(host.active());
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(host.list);
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::List);
    host.list->refill(three);
    host.list->append("Later");
    host.click(3);
    QCOMPARE(spokenEntries(host.list), (three + QStringList{"Later"}));
    QCOMPARE(face->child(3)->role(), QAccessible::ListItem);
    QVERIFY(face->child(3)->state().selected);
    QVERIFY(!face->child(0)->state().selected);
    QVERIFY(!face->child(3)->state().editable);
}

// The largest schedule the file holds.
void ObjectiveListTest::fullSchedule()
{
    Host host;
    QVERIFY(host.active());
    QStringList names;
    for (int i = 1; i <= 32766; ++i)
        names.append(QStringLiteral("Objective %1").arg(i));
    host.list->refill(names);
    QCOMPARE(host.list->count(), 32766);
    QCOMPARE(host.list->textAt(32765), QString("Objective 32766"));
    host.other->setFocus();
    host.list->setFocus(Qt::TabFocusReason);  // the first entry becomes current
    QTest::keyClick(host.list, Qt::Key_End);
    QCOMPARE(host.list->selectedPosition(), 32765);
    host.list->append("Added");
    QCOMPARE(host.list->textAt(32766), QString("Added"));
    QCOMPARE(host.list->selectedPosition(), 32765);
}

QTEST_MAIN(ObjectiveListTest)
#include "tst_objective_list.moc"
