// Names longer than the controls that show them, and lists longer than their
// window: the name box shows a long name from its start, an entry that does
// not fit gives its whole name in a tooltip (All Objectives: also when it is
// due), and an objective added in All Objectives is scrolled into view.

#include "gui_support.h"

#include <QHelpEvent>
#include <QToolTip>

namespace {

// 20 objectives, all due: the first has a long name, the rest short ones.
const char *longNamesFixture = "long_names.ini";
const QString longName = QStringLiteral("Renew the passport at the town hall before the summer holidays");
const LocalDateTime longNameDue(QDate(2001, 3, 4), QTime(17, 30));

enum class Which { Main, All };

struct Run {
    explicit Run(Which which)
    {
        program.copyFixture(QString::fromLatin1(longNamesFixture));
        program.start();
        click(program.main(), mainButton::viewAll);
        window = which == Which::Main ? static_cast<QWidget *>(program.main()) : program.all();
        window->activateWindow();
        QApplication::setActiveWindow(window);
    }
    Program program;
    QWidget *window = nullptr;
};

// The tooltip the list shows when the mouse rests on the entry at `row`;
// empty when it shows none.
QString toolTipOver(ObjectiveList *list, int row)
{
    QToolTip::hideText();  // it goes after a short delay
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
        return QStringLiteral("(a tooltip stayed up)");
    const QPoint at = entryCentre(list, row);
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

}  // namespace

Q_DECLARE_METATYPE(Which)

class LongNamesTest : public QObject {
    Q_OBJECT
private slots:
    void nameBoxShowsTheStart_data();
    void nameBoxShowsTheStart();
    void toolTipForANameThatDoesNotFit_data();
    void toolTipForANameThatDoesNotFit();
    void addScrollsTheNewEntryIntoView();
};

void LongNamesTest::nameBoxShowsTheStart_data()
{
    QTest::addColumn<Which>("which");
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("main, click") << Which::Main << false;
    QTest::newRow("main, Home") << Which::Main << true;
    QTest::newRow("all, click") << Which::All << false;
    QTest::newRow("all, Home") << Which::All << true;
}

void LongNamesTest::nameBoxShowsTheStart()
{
    QFETCH(Which, which);
    QFETCH(bool, byKeyboard);
    Run run(which);
    QVERIFY(QTest::qWaitForWindowActive(run.window));
    ObjectiveList *list = listOf(run.window);
    QCOMPARE(list->textAt(0), longName);
    if (byKeyboard) {
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Home);
    } else {
        clickEntry(run.window, 0);
    }
    QLineEdit *box = nameBoxOf(run.window);
    QCOMPARE(box->text(), longName);
    QCOMPARE(box->cursorPosition(), 0);
    QVERIFY(box->fontMetrics().horizontalAdvance(longName) > box->width());  // it is long
}

void LongNamesTest::toolTipForANameThatDoesNotFit_data()
{
    QTest::addColumn<Which>("which");
    QTest::addColumn<bool>("withDue");
    QTest::newRow("main") << Which::Main << false;
    QTest::newRow("all") << Which::All << true;
}

void LongNamesTest::toolTipForANameThatDoesNotFit()
{
    QFETCH(Which, which);
    QFETCH(bool, withDue);
    Run run(which);
    QVERIFY(QTest::qWaitForWindowExposed(run.window));
    ObjectiveList *list = listOf(run.window);
    QString expected = longName;
    if (withDue) {
        const QLocale locale;
        expected += QStringLiteral("\nDue %1 %2")
                        .arg(locale.toString(longNameDue.date, QLocale::LongFormat),
                             locale.toString(longNameDue.time, QLocale::ShortFormat));
        QVERIFY(expected.contains("2001"));
    }
    QCOMPARE(toolTipOver(list, 0), expected);
    QCOMPARE(toolTipOver(list, 1), QString());  // "Dentist" fits
    QToolTip::hideText();
}

// The All Objectives list is not refilled after its Add; the name appended
// at its end still comes into view.
void LongNamesTest::addScrollsTheNewEntryIntoView()
{
    Run run(Which::All);
    QVERIFY(QTest::qWaitForWindowExposed(run.window));
    ObjectiveList *list = listOf(run.window);
    QCOMPARE(list->count(), 20);
    const auto lastShown = [list] {
        return list->viewport()->rect().contains(
            list->visualRect(list->model()->index(list->count() - 1, 0)));
    };
    QVERIFY(!lastShown());  // the list is longer than its window

    typeName(run.window, "Added last");
    typeDescription(run.window, "at the end");
    click(run.window, allButton::add);
    QCOMPARE(run.program.messages.seen.size(), 0);
    QCOMPARE(list->count(), 21);
    QCOMPARE(list->textAt(20), QString("Added last"));
    QVERIFY(lastShown());
}

QTEST_MAIN(LongNamesTest)
#include "tst_long_names.moc"
