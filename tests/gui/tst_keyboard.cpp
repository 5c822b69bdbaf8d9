// Everyday keyboard use of both windows: Enter on a focused button presses
// it while Enter in a text box starts nothing, and the control with the focus
// is marked clearly, the list's caret never in the selection colour.

#include "gui_support.h"

#include <QSignalSpy>

namespace {

enum class Which { Main, All };

// Both windows of a started program, shown and with the named one active.
struct Run {
    explicit Run(Which which)
    {
        program.copyFixture(QString::fromLatin1(threeFixture));
        program.start();
        click(program.main(), mainButton::viewAll);
        window = which == Which::Main ? static_cast<QWidget *>(program.main()) : program.all();
        window->activateWindow();
        QApplication::setActiveWindow(window);
    }
    bool active() { return QTest::qWaitForWindowActive(window); }
    // Clicks of every push button of the window, by object name.
    QMap<QString, int> clicksSoFar() const
    {
        QMap<QString, int> counts;
        for (const auto &[name, spy] : spies)
            counts[name] = int(spy->count());
        return counts;
    }
    void watchButtons()
    {
        for (QPushButton *button : window->findChildren<QPushButton *>())
            spies.emplace_back(button->objectName(),
                               std::make_unique<QSignalSpy>(button, &QPushButton::clicked));
    }

    Program program;
    QWidget *window = nullptr;
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies;
};

void focusOn(QWidget *control)
{
    control->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), control);
}

// The colour of the pixel at `at` of `control` as the screen shows it.
QColor shownAt(QWidget *control, const QPoint &at)
{
    return control->grab().toImage().pixelColor(at);
}

}  // namespace

Q_DECLARE_METATYPE(Which)

class KeyboardTest : public QObject {
    Q_OBJECT
private slots:
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void enterInATextBoxStartsNothing_data();
    void enterInATextBoxStartsNothing();
    void focusIsMarked_data();
    void focusIsMarked();
    void caretIsNotASelection_data();
    void caretIsNotASelection();
};

void KeyboardTest::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<Which>("which");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("clicks");  // how often the button is pressed
    const struct {
        Which which;
        const char *name;
    } buttons[] = {{Which::Main, mainButton::done}, {Which::Main, mainButton::add},
                   {Which::Main, mainButton::set},  {Which::Main, mainButton::viewAll},
                   {Which::All, allButton::add},    {Which::All, allButton::remove},
                   {Which::All, allButton::set}};
    for (const auto &b : buttons) {
        const QString where = b.which == Which::Main ? QStringLiteral("main") : QStringLiteral("all");
        QTest::newRow(qPrintable(where + u' ' + QLatin1String(b.name) + QStringLiteral(" Return")))
            << b.which << b.name << int(Qt::Key_Return) << 1;
        QTest::newRow(qPrintable(where + u' ' + QLatin1String(b.name) + QStringLiteral(" keypad Enter")))
            << b.which << b.name << int(Qt::Key_Enter) << 1;
        QTest::newRow(qPrintable(where + u' ' + QLatin1String(b.name) + QStringLiteral(" Space")))
            << b.which << b.name << int(Qt::Key_Space) << 1;
    }
    QTest::newRow("Escape presses nothing")
        << Which::Main << QString(mainButton::add) << int(Qt::Key_Escape) << 0;
}

void KeyboardTest::enterPressesTheFocusedButton()
{
    QFETCH(Which, which);
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(int, clicks);
    Run run(which);
    QVERIFY(run.active());
    run.watchButtons();
    QPushButton *pressed = buttonOf(run.window, button.toLatin1());
    focusOn(pressed);

    QTest::keyClick(pressed, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QMap<QString, int> expected;
    for (QPushButton *b : run.window->findChildren<QPushButton *>())
        expected[b->objectName()] = b == pressed ? clicks : 0;
    QCOMPARE(run.clicksSoFar(), expected);
}

void KeyboardTest::enterInATextBoxStartsNothing_data()
{
    QTest::addColumn<Which>("which");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("newLine");  // Enter starts a new line in it
    QTest::newRow("main name") << Which::Main << "ObjectiveName" << false;
    QTest::newRow("main description") << Which::Main << "Objective" << true;
    QTest::newRow("main list") << Which::Main << "Objectives" << false;
    QTest::newRow("all name") << Which::All << "ObjectiveName" << false;
    QTest::newRow("all description") << Which::All << "Objective" << true;
    QTest::newRow("all day") << Which::All << "whichDay" << false;
    QTest::newRow("all year") << Which::All << "whichYear" << false;
    QTest::newRow("all list") << Which::All << "Objectives" << false;
}

// No button is a default button, so Enter anywhere else presses none.
void KeyboardTest::enterInATextBoxStartsNothing()
{
    QFETCH(Which, which);
    QFETCH(QString, box);
    QFETCH(bool, newLine);
    Run run(which);
    QVERIFY(run.active());
    typeName(run.window, "Fresh");
    const QByteArray before = run.program.bytes();
    run.watchButtons();
    QWidget *control = ::control<QWidget>(run.window, box.toLatin1());
    focusOn(control);

    QTest::keyClick(control, Qt::Key_Return);
    QTest::keyClick(control, Qt::Key_Enter, Qt::KeypadModifier);
    for (const int count : run.clicksSoFar())
        QCOMPARE(count, 0);
    QCOMPARE(run.program.bytes(), before);
    QCOMPARE(QApplication::focusWidget(), control);
    if (newLine)
        QCOMPARE(descriptionOf(run.window)->toPlainText(), QString("\n\n"));
}

void KeyboardTest::focusIsMarked_data()
{
    QTest::addColumn<Which>("which");
    QTest::addColumn<QString>("name");
    QTest::newRow("main list") << Which::Main << "Objectives";
    QTest::newRow("main description") << Which::Main << "Objective";
    QTest::newRow("all list") << Which::All << "Objectives";
    QTest::newRow("all description") << Which::All << "Objective";
}

// The list and the description box have the focus ring along their viewport's
// edge exactly while they have the focus.
void KeyboardTest::focusIsMarked()
{
    QFETCH(Which, which);
    QFETCH(QString, name);
    Run run(which);
    QVERIFY(run.active());
    auto *control = ::control<QAbstractScrollArea>(run.window, name.toLatin1());
    QWidget *viewport = control->viewport();
    const QColor ring = control->palette().color(QPalette::Active, QPalette::Highlight);
    const QList<QPoint> edge = {QPoint(0, viewport->height() / 2), QPoint(viewport->width() / 2, 0),
                                QPoint(viewport->width() - 1, viewport->height() - 1)};

    focusOn(control);
    for (const QPoint &at : edge)
        QCOMPARE(shownAt(viewport, at), ring);

    focusOn(nameBoxOf(run.window));
    for (const QPoint &at : edge)
        QVERIFY2(shownAt(viewport, at) != ring,
                 qPrintable(QStringLiteral("ring left at %1,%2").arg(at.x()).arg(at.y())));
}

void KeyboardTest::caretIsNotASelection_data()
{
    QTest::addColumn<Which>("which");
    QTest::newRow("main") << Which::Main;
    QTest::newRow("all") << Which::All;
}

// With the focus on a list and nothing selected, the entry under the caret
// has a dotted frame but not the selection's background; once selected it has.
void KeyboardTest::caretIsNotASelection()
{
    QFETCH(Which, which);
    Run run(which);
    QVERIFY(run.active());
    ObjectiveList *list = listOf(run.window);
    focusOn(list);
    QCOMPARE(list->currentIndex().row(), 0);
    QCOMPARE(list->selectedPosition(), -1);
    const QRect entry = list->visualRect(list->model()->index(0, 0));
    const QColor selection = list->palette().color(QPalette::Active, QPalette::Highlight);
    const QImage shown = list->viewport()->grab().toImage();
    // Right of the text, inside the caret's frame: the plain background.
    const QPoint inside(entry.right() - 8, entry.center().y());
    QVERIFY(shown.pixelColor(inside) != selection);
    int dark = 0;  // the caret's dots along the entry's top edge
    for (int x = entry.left() + 4; x < entry.right() - 4; ++x)
        dark += qGray(shown.pixel(x, entry.top())) < 128;
    QVERIFY2(dark > 10, qPrintable(QString::number(dark)));

    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(list->selectedPosition(), 0);
    QCOMPARE(list->viewport()->grab().toImage().pixelColor(inside), selection);
}

QTEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
