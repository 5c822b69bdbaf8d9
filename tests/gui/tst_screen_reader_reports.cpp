// What screen readers get from single-line boxes: the box's text as one run
// covering the whole value, the reader's editing operations, and the box's own
// caret and selection reports held back while the focus comes and goes, with
// the box behaving as before.

#include "gui_support.h"
#include "windows/line_edit_accessible.h"
#include "windows/window_layout.h"

#include <utility>
#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QVBoxLayout>

namespace {

// A shown window of the program's kind with a button, then a box, then a
// second box.
struct Host {
    Host()
    {
        setUpFixedWindow(&window, QStringLiteral("Host"), QRect(0, 0, 200, 120), QIcon());
        auto *layout = new QVBoxLayout(&window);
        button = new QPushButton(QStringLiteral("Set"), &window);
        box = new QLineEdit(&window);
        other = new QLineEdit(&window);
        box->setAccessibleName(QStringLiteral("Name"));
        for (QWidget *w : std::initializer_list<QWidget *>{button, box, other})
            layout->addWidget(w);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    bool active() { return QTest::qWaitForWindowActive(&window); }

    QWidget window;
    QPushButton *button;
    QLineEdit *box;
    QLineEdit *other;
};

QAccessibleInterface *face(QWidget *w)
{
    return QAccessible::queryAccessibleInterface(w);
}

// Whether a report about w would reach a screen reader now.
bool reportsReachReaders(QWidget *w)
{
    QAccessibleTextCursorEvent event(w, 0);
    return event.accessibleInterface() != nullptr;
}

// Watches the focus events a box itself handles, and whether its reports were
// held back while it handled them.
struct FocusWatch : QObject {
    explicit FocusWatch(QLineEdit *watched) : box(watched) { watched->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            seen.append({event->type(), static_cast<QFocusEvent *>(event)->reason()});
            heldBack.append(!reportsReachReaders(box));
        }
        return false;
    }
    QLineEdit *box;
    QList<QPair<QEvent::Type, Qt::FocusReason>> seen;
    QList<bool> heldBack;
};

}  // namespace

class ScreenReaderReportsTest : public QObject {
    Q_OBJECT
private slots:
    void textReadsAsOneRun_data();
    void textReadsAsOneRun();
    void readerEdits_data();
    void readerEdits();
    void readOnlyBoxRefusesEdits();
    void quietReportsAreHeldBackOnlyForTheirBox();
    void focusComingAndGoing_data();
    void focusComingAndGoing();
    void windowsUseTheseInterfaces();
};

void ScreenReaderReportsTest::textReadsAsOneRun_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("empty") << QString();
    QTest::newRow("one digit") << QStringLiteral("2");
    QTest::newRow("year") << QStringLiteral("2020");
    QTest::newRow("name") << QStringLiteral("Groceries");
    QTest::newRow("words and letters beyond ASCII") << QStringLiteral("Grüße am Main");
}

// The toolkit's own box answers with an empty run at every offset; a reader
// that joins the runs loses the last character.
void ScreenReaderReportsTest::textReadsAsOneRun()
{
    QFETCH(QString, value);
    Host host;
    host.box->setText(value);
    QAccessibleInterface *box = face(host.box);
    QVERIFY(box && box->textInterface() && box->editableTextInterface());
    QCOMPARE(box->role(), QAccessible::EditableText);
    QCOMPARE(box->text(QAccessible::Name), QStringLiteral("Name"));
    QCOMPARE(box->text(QAccessible::Value), value);
    QAccessibleTextInterface *text = box->textInterface();
    const int length = int(value.size());
    QCOMPARE(text->characterCount(), length);
    QCOMPARE(text->text(0, length), value);
    for (int offset = 0; offset <= length; ++offset) {
        int start = -1, end = -1;
        QCOMPARE(text->attributes(offset, &start, &end), QString());
        QCOMPARE(start, 0);
        QCOMPARE(end, length);
    }
    int start = -1, end = -1;
    QCOMPARE(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end), value);

    host.box->selectAll();
    QCOMPARE(text->selectionCount(), length ? 1 : 0);
    if (length) {
        text->selection(0, &start, &end);
        QCOMPARE(std::make_pair(start, end), std::make_pair(0, length));
    }
    host.box->setCursorPosition(length / 2);
    QCOMPARE(text->cursorPosition(), length / 2);
    QCOMPARE(text->selectionCount(), 0);
}

void ScreenReaderReportsTest::readerEdits_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("expected");
    QTest::newRow("insert") << "insert"
                            << "Grocery list";
    QTest::newRow("delete") << "delete"
                            << "Gry";
    QTest::newRow("replace") << "replace"
                             << "Groceries";
    QTest::newRow("set the value") << "value"
                                   << "Taxes";
    QTest::newRow("select") << "select"
                            << "Grocery";
}

void ScreenReaderReportsTest::readerEdits()
{
    QFETCH(QString, operation);
    QFETCH(QString, expected);
    Host host;
    host.box->setText(QStringLiteral("Grocery"));
    QAccessibleInterface *box = face(host.box);
    QAccessibleEditableTextInterface *edit = box->editableTextInterface();
    if (operation == "insert")
        edit->insertText(7, QStringLiteral(" list"));
    else if (operation == "delete")
        edit->deleteText(2, 6);
    else if (operation == "replace")
        edit->replaceText(6, 7, QStringLiteral("ies"));
    else if (operation == "value")
        box->setText(QAccessible::Value, QStringLiteral("Taxes"));
    else {
        box->textInterface()->setSelection(0, 2, 5);
        QCOMPARE(host.box->selectedText(), QStringLiteral("oce"));
    }
    QCOMPARE(host.box->text(), expected);
}

void ScreenReaderReportsTest::readOnlyBoxRefusesEdits()
{
    Host host;
    host.box->setText(QStringLiteral("Grocery"));
    host.box->setReadOnly(true);
    QAccessibleInterface *box = face(host.box);
    QVERIFY(box->state().readOnly);
    QVERIFY(!box->state().editable);
    box->editableTextInterface()->insertText(0, QStringLiteral("x"));
    box->editableTextInterface()->deleteText(0, 3);
    box->setText(QAccessible::Value, QStringLiteral("Taxes"));
    QCOMPARE(host.box->text(), QStringLiteral("Grocery"));
    host.box->setReadOnly(false);
    QVERIFY(box->state().editable);
}

void ScreenReaderReportsTest::quietReportsAreHeldBackOnlyForTheirBox()
{
    Host host;
    QVERIFY(reportsReachReaders(host.box));
    {
        const QuietBoxReports quiet(host.box);
        QVERIFY(!reportsReachReaders(host.box));
        QVERIFY(reportsReachReaders(host.other));
        {
            const QuietBoxReports again(host.box);  // nested: the outer one still holds
        }
        QVERIFY(!reportsReachReaders(host.box));
        // The reader still reads the box when it asks.
        QCOMPARE(face(host.box)->text(QAccessible::Name), QStringLiteral("Name"));
    }
    QVERIFY(reportsReachReaders(host.box));
}

void ScreenReaderReportsTest::focusComingAndGoing_data()
{
    QTest::addColumn<Qt::FocusReason>("reason");
    QTest::addColumn<bool>("selectsAll");  // what the toolkit's box does on its own
    QTest::newRow("Tab") << Qt::TabFocusReason << true;
    QTest::newRow("Shift+Tab") << Qt::BacktabFocusReason << true;
    QTest::newRow("shortcut") << Qt::ShortcutFocusReason << true;
    QTest::newRow("mouse") << Qt::MouseFocusReason << false;
    QTest::newRow("program") << Qt::OtherFocusReason << false;
}

// The box handles each focus change once, with the reason it came with, and
// does what it always does (select all, deselect, finish editing); its own
// reports are held back only while it handles the change.
void ScreenReaderReportsTest::focusComingAndGoing()
{
    QFETCH(Qt::FocusReason, reason);
    QFETCH(bool, selectsAll);
    Host host;
    QVERIFY(host.active());
    host.button->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), host.button);
    host.box->setText(QStringLiteral("Groceries"));
    FocusWatch watch(host.box);
    QSignalSpy finished(host.box, &QLineEdit::editingFinished);

    host.box->setFocus(reason);
    QCOMPARE(QApplication::focusWidget(), host.box);
    QCOMPARE(host.box->selectedText(), selectsAll ? QStringLiteral("Groceries") : QString());
    QVERIFY(reportsReachReaders(host.box));

    QTest::keyClick(host.box, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), host.other);
    QVERIFY(!host.box->hasSelectedText());
    QCOMPARE(finished.count(), 1);
    QVERIFY(reportsReachReaders(host.box));
    using Seen = QPair<QEvent::Type, Qt::FocusReason>;
    QCOMPARE(watch.seen, (QList<Seen>{{QEvent::FocusIn, reason}, {QEvent::FocusOut, Qt::TabFocusReason}}));
    QCOMPARE(watch.heldBack, (QList<bool>{true, true}));
    // The box that got the focus by Tab selected all its (empty) text as usual.
    QVERIFY(reportsReachReaders(host.other));
}

void ScreenReaderReportsTest::windowsUseTheseInterfaces()
{
    Program program;
    program.start();
    QList<QLineEdit *> boxes = program.all()->findChildren<QLineEdit *>();
    boxes += program.main()->findChildren<QLineEdit *>();
    QCOMPARE(boxes.size(), 4);
    for (QLineEdit *box : boxes) {
        box->setText(QStringLiteral("2026"));
        int start = -1, end = -1;
        face(box)->textInterface()->attributes(3, &start, &end);
        QCOMPARE(std::make_pair(start, end), std::make_pair(0, 4));
    }
}

QTEST_MAIN(ScreenReaderReportsTest)
#include "tst_screen_reader_reports.moc"
