// Both windows as built: places and sizes, captions, kinds, tab order,
// window decorations, icons, accessible names and the description boxes.

#include "gui_support.h"

#include <QAccessible>
#include <memory>

namespace {

// Names the window a data row is about. It stands in the rows in place of a window object, so each
// test function builds its own window from it.
enum class Which { Main, All };

// Builds a bare window with no program or fixture around it, so what the tests see is what the
// constructor set up. The window comes back unshown; a test that needs focus, exposure or
// accessibility shows it itself. The caller owns it, and it is destroyed when the test function
// ends, so no state passes from one row to the next.
std::unique_ptr<QWidget> makeWindow(Which which)
{
    if (which == Which::Main)
        return std::make_unique<frmMain>();
    return std::make_unique<frmAll>();
}

}  // namespace

// Lets QVariant carry the enum, which addColumn<Which> and QFETCH(Which, ...) need. The macro
// specialises a Qt template, so it has to stand at global scope, after the anonymous namespace is
// closed.
Q_DECLARE_METATYPE(Which)

class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in the order declared. A slot ending in _data is not a test
    // itself: it fills the table for the slot of the same name, which then runs once per row.
    void windowFrame_data();
    void windowFrame();
    void controls_data();
    void controls();
    void tabOrder_data();
    void tabOrder();
    void noDefaultButtons_data();
    void noDefaultButtons();
    void monthDropDown();
    void descriptionBoxes_data();
    void descriptionBoxes();
    void icons();
    void accessibleNames_data();
    void accessibleNames();
    void monthDropDownReadsOut_data();
    void monthDropDownReadsOut();
    void monthDropDownOpensByAction();
    void focusedButtonDrawsTheListsRing_data();
    void focusedButtonDrawsTheListsRing();
};

// The rectangles are x, y, width, height of the client area, without the title bar and border,
// since they are compared with geometry() and not frameGeometry().
void LayoutTest::windowFrame_data()
{
    QTest::addColumn<Which>("which");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("client");
    QTest::newRow("frmMain") << Which::Main << "Orvane 1.0" << QRect(122, 152, 447, 230);
    QTest::newRow("frmAll") << Which::All << "All Objectives" << QRect(131, 163, 446, 191);
}

void LayoutTest::windowFrame()
{
    // QFETCH looks the column up by the variable's name and checks its type, so renaming a
    // variable here or a column in the _data slot means changing both.
    QFETCH(Which, which);
    QFETCH(QString, caption);
    QFETCH(QRect, client);
    const auto window = makeWindow(which);
    QCOMPARE(window->windowTitle(), caption);
    QCOMPARE(window->geometry(), client);
    // Minimum and maximum both equal the client size, 447 by 230 for frmMain, which is what makes
    // the window impossible to resize.
    QCOMPARE(window->minimumSize(), client.size());
    QCOMPARE(window->maximumSize(), client.size());

    // CustomizeWindowHint switches off the default title bar hints, so each decoration the window
    // is to have must be asked for by its own flag. That is why the present ones are checked one
    // by one along with the absent maximize button.
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::CustomizeWindowHint);

    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Checked a second time because showing hands the window to the platform, which could move or
    // resize it.
    QCOMPARE(window->geometry(), client);
    // No control sets its own font or colours.
    for (QWidget *child : window->findChildren<QWidget *>()) {
        // Qt sets these two attributes on a widget when a font or palette is set on that widget
        // itself; values inherited from the parent or the application leave them clear.
        // findChildren is recursive, so inner parts such as viewports and scroll bars are checked
        // too.
        QVERIFY2(!child->testAttribute(Qt::WA_SetFont), qPrintable(child->objectName()));
        QVERIFY2(!child->testAttribute(Qt::WA_SetPalette), qPrintable(child->objectName()));
    }
}

// One row per named control. The kind is a Qt base class, not necessarily the exact class: the
// lists are ObjectiveList objects but are entered as QListView. The rectangle is relative to the
// parent named in the same row.
void LayoutTest::controls_data()
{
    QTest::addColumn<Which>("which");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("pixels");
    QTest::addColumn<QString>("text");

    // Twips divided by 15; a control in the frame is placed from the frame.
    QTest::newRow("main Frame1") << Which::Main << "Frame1"
                                 << "QGroupBox"
                                 << "frmMain" << QRect(0, 0, 441, 185) << "Today's Objectives";
    QTest::newRow("main Objectives") << Which::Main << "Objectives"
                                     << "QListView"
                                     << "Frame1" << QRect(8, 16, 185, 160) << "";
    QTest::newRow("main ObjectiveName") << Which::Main << "ObjectiveName"
                                        << "QLineEdit"
                                        << "Frame1" << QRect(200, 16, 233, 19) << "";
    QTest::newRow("main Objective") << Which::Main << "Objective"
                                    << "QPlainTextEdit"
                                    << "Frame1" << QRect(200, 40, 233, 113) << "";
    QTest::newRow("main Command1") << Which::Main << "Command1"
                                   << "QPushButton"
                                   << "Frame1" << QRect(200, 160, 49, 17) << "Done";
    QTest::newRow("main Command2") << Which::Main << "Command2"
                                   << "QPushButton"
                                   << "Frame1" << QRect(256, 160, 49, 17) << "Add";
    QTest::newRow("main Command4") << Which::Main << "Command4"
                                   << "QPushButton"
                                   << "Frame1" << QRect(312, 160, 49, 17) << "Set";
    // This button sits on the window, not in the frame, so its y counts from the window's top: 192
    // is below the frame's bottom edge at 185, and 192 + 33 = 225 still fits the client height of
    // 230.
    QTest::newRow("main Command3") << Which::Main << "Command3"
                                   << "QPushButton"
                                   << "frmMain" << QRect(0, 192, 81, 33) << "View All";

    QTest::newRow("all Frame1") << Which::All << "Frame1"
                                << "QGroupBox"
                                << "frmAll" << QRect(0, 0, 441, 185) << "All Objectives";
    QTest::newRow("all Objectives") << Which::All << "Objectives"
                                    << "QListView"
                                    << "Frame1" << QRect(8, 16, 169, 160) << "";
    // The empty text is a filler: controls() has no branch for a QComboBox, so the drop-down's
    // contents are left to the monthDropDown slots.
    QTest::newRow("all whichMonth") << Which::All << "whichMonth"
                                    << "QComboBox"
                                    << "Frame1" << QRect(184, 16, 81, 21) << "";
    QTest::newRow("all whichDay") << Which::All << "whichDay"
                                  << "QLineEdit"
                                  << "Frame1" << QRect(272, 16, 41, 19) << "";
    QTest::newRow("all whichYear") << Which::All << "whichYear"
                                   << "QLineEdit"
                                   << "Frame1" << QRect(320, 16, 81, 19) << "";
    QTest::newRow("all ObjectiveName") << Which::All << "ObjectiveName"
                                       << "QLineEdit"
                                       << "Frame1" << QRect(184, 40, 249, 19) << "";
    QTest::newRow("all Objective") << Which::All << "Objective"
                                   << "QPlainTextEdit"
                                   << "Frame1" << QRect(184, 64, 249, 89) << "";
    QTest::newRow("all Command1") << Which::All << "Command1"
                                  << "QPushButton"
                                  << "Frame1" << QRect(184, 160, 57, 17) << "Add";
    QTest::newRow("all Command2") << Which::All << "Command2"
                                  << "QPushButton"
                                  << "Frame1" << QRect(248, 160, 57, 17) << "Remove";
    QTest::newRow("all Command3") << Which::All << "Command3"
                                  << "QPushButton"
                                  << "Frame1" << QRect(312, 160, 57, 17) << "Set";
}

// Checks first what every control has (one object of that name, class, parent, place), then goes
// by the actual type to what only that type has. The window is not shown, so the geometry must
// already be right after construction.
void LayoutTest::controls()
{
    QFETCH(Which, which);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, pixels);
    QFETCH(QString, text);
    const auto window = makeWindow(which);
    // The search goes through all levels of children, so a second control with the same name
    // anywhere in the window fails the row.
    const QList<QWidget *> found = window->findChildren<QWidget *>(name);
    QCOMPARE(found.size(), 1);
    QWidget *widget = found.first();
    // inherits() accepts subclasses; when it fails, the message gives the class actually found.
    QVERIFY2(widget->inherits(kind.toLatin1().constData()), widget->metaObject()->className());
    // For a control placed directly on the window the parent is the window itself, so this also
    // requires the window's object name to be "frmMain" or "frmAll".
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->geometry(), pixels);

    if (auto *frame = qobject_cast<QGroupBox *>(widget)) {
        QCOMPARE(frame->title(), text);
        // NoFocus keeps the frame out of the Tab round that tabOrder walks.
        QCOMPARE(frame->focusPolicy(), Qt::NoFocus);
    } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
        QCOMPARE(button->text(), text);
    } else if (auto *list = qobject_cast<ObjectiveList *>(widget)) {
        QCOMPARE(textsIn(list), QStringList());
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        // Not sorted: entries stand in the order appended.
        list->append("Zebra");
        // Appended in reverse alphabetical order on purpose: a sorting list would give Apple,
        // Zebra and fail the comparison.
        list->append("Apple");
        QCOMPARE(textsIn(list), (QStringList{"Zebra", "Apple"}));
    } else if (auto *box = qobject_cast<QLineEdit *>(widget)) {
        QCOMPARE(box->text(), text);
        // Compared with a freshly made QLineEdit instead of a number, so the test follows whatever
        // default Qt has.
        QCOMPARE(box->maxLength(), QLineEdit().maxLength());  // no length limit of ours
    } else if (auto *description = qobject_cast<QPlainTextEdit *>(widget)) {
        QCOMPARE(description->toPlainText(), text);
    }
}

// The order is not the one the eye would follow: in frmMain the description comes before the name,
// and View All (Command3) comes between Add and the name box. The first entry is also where the
// focus must be when the window opens.
void LayoutTest::tabOrder_data()
{
    QTest::addColumn<Which>("which");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("frmMain") << Which::Main
                             << QStringList{"Objectives", "Objective",     "Command1", "Command2",
                                            "Command3",   "ObjectiveName", "Command4"};
    QTest::newRow("frmAll") << Which::All << QStringList{"Objectives", "whichMonth",    "whichDay",
                                                         "whichYear",  "ObjectiveName", "Objective",
                                                         "Command1",   "Command2",      "Command3"};
}

void LayoutTest::tabOrder()
{
    QFETCH(Which, which);
    QFETCH(QStringList, order);
    const auto window = makeWindow(which);
    window->show();
    // Without an active window QApplication::focusWidget() is null, so the window is activated and
    // waited for before any key is sent.
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    // The window opens with the focus on the list.
    QTRY_VERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), order.first());

    // Tab goes round the whole order and back to the list; the description box
    // passes the focus on instead of taking the Tab as text.
    QStringList visited;
    for (int i = 0; i < order.size(); ++i) {
        // The focus widget is asked for anew on each turn, because the previous Tab has moved it.
        // One Tab is sent per entry, seven for frmMain, so the last one must wrap round to the
        // list.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget()->objectName());
    }
    // The starting control is recorded last, not first: for frmMain the visits run Objective,
    // Command1, ... Command4, Objectives. mid(1) returns a copy, so order itself stays as it was.
    QCOMPARE(visited, order.mid(1) << order.first());
    // A Tab character left in the box would show here even if the focus had moved on correctly.
    QCOMPARE(descriptionOf(window.get())->toPlainText(), QString());
}

void LayoutTest::noDefaultButtons_data()
{
    QTest::addColumn<Which>("which");
    QTest::newRow("frmMain") << Which::Main;
    QTest::newRow("frmAll") << Which::All;
}

// Both properties are checked because they are set separately: isDefault marks the button Enter
// presses in a dialog, while autoDefault lets a button take that part when it gets the focus. Qt
// turns autoDefault on by itself for buttons inside a QDialog.
void LayoutTest::noDefaultButtons()
{
    QFETCH(Which, which);
    const auto window = makeWindow(which);
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        QVERIFY2(!button->autoDefault(), qPrintable(button->objectName()));
        QVERIFY2(!button->isDefault(), qPrintable(button->objectName()));
    }
}

void LayoutTest::monthDropDown()
{
    frmAll window;
    auto *month = control<QComboBox>(&window, "whichMonth");
    QStringList entries;
    for (int i = 0; i < month->count(); ++i)
        entries.append(month->itemText(i));
    // The position matters as well as the text: index 0 is January and 11 is December, and other
    // slots here select months by index.
    QCOMPARE(entries, (QStringList{"January", "February", "March", "April", "May", "June", "July", "August",
                                   "September", "October", "November", "December"}));
    QVERIFY(!month->isEditable());
    // A QComboBox normally selects the first item added to it while empty, so having no selection
    // is a state the window has to bring about itself.
    QCOMPARE(month->currentIndex(), -1);  // until a load step selects one
}

void LayoutTest::descriptionBoxes_data()
{
    QTest::addColumn<Which>("which");
    QTest::newRow("frmMain") << Which::Main;
    QTest::newRow("frmAll") << Which::All;
}

void LayoutTest::descriptionBoxes()
{
    QFETCH(Which, which);
    const auto window = makeWindow(which);
    // Wrapping at the widget's width means no line runs past the right edge, which goes with the
    // horizontal bar being off. The vertical bar is there even while the text is short.
    QPlainTextEdit *box = descriptionOf(window.get());
    QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(box->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(box->tabChangesFocus());

    // Enter and Shift+Enter both start a new line.
    QTest::keyClicks(box, "one");
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, "two");
    // Qt enters Shift+Return as a line separator character, not a new paragraph; toPlainText()
    // gives both as "\n", which is why the expected text shows no difference.
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(box, "three");
    QCOMPARE(box->toPlainText(), QString("one\ntwo\nthree"));
}

void LayoutTest::icons()
{
    const auto main = makeWindow(Which::Main);
    const auto all = makeWindow(Which::All);
    QList<QImage> seen;
    for (const QIcon &icon : {main->windowIcon(), all->windowIcon()}) {
        QList<QSize> sizes = icon.availableSizes();
        // availableSizes() promises no order, and QSize has no less-than operator, so the sizes
        // are sorted by width before the comparison.
        std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
        QCOMPARE(sizes, (QList<QSize>{QSize(16, 16), QSize(32, 32)}));
        for (const QSize &size : sizes) {
            const QImage image = icon.pixmap(size).toImage();
            // Collects the distinct colours of the opaque pixels alone. From 3 to 16 pass, so an
            // empty or one-colour picture fails as surely as one with smooth shading in a 17th
            // colour.
            QSet<QRgb> colours;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) == 255)
                        colours.insert(image.pixel(x, y));
                    else
                        QCOMPARE(qAlpha(image.pixel(x, y)), 0);  // see-through or not, nothing between
            QVERIFY2(colours.size() <= 16 && colours.size() >= 3,
                     qPrintable(QString::number(colours.size())));
        }
        seen.append(icon.pixmap(32, 32).toImage());
    }
    // QImage compares pixel contents, so this fails if both windows carry the same picture, even
    // from separate icon objects.
    QVERIFY(seen[0] != seen[1]);

    // The sheet: white paper, light cyan rules, a red margin.
    const QImage sheet = all->windowIcon().pixmap(32, 32).toImage();
    QSet<QRgb> sheetColours;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            sheetColours.insert(sheet.pixel(x, y) | 0xff000000);
    QVERIFY(sheetColours.contains(qRgb(255, 255, 255)));
    QVERIFY(sheetColours.contains(qRgb(0, 255, 255)));
    QVERIFY(sheetColours.contains(qRgb(255, 0, 0)));
}

// The spoken names of buttons and frames equal their captions, while lists, boxes and the
// drop-down have no caption of their own and need a name given to them.
void LayoutTest::accessibleNames_data()
{
    QTest::addColumn<Which>("which");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("main list") << Which::Main << "Objectives"
                               << "Today's Objectives";
    QTest::newRow("main name") << Which::Main << "ObjectiveName"
                               << "Name";
    QTest::newRow("main description") << Which::Main << "Objective"
                                      << "Description";
    QTest::newRow("main Done") << Which::Main << "Command1"
                               << "Done";
    QTest::newRow("main Add") << Which::Main << "Command2"
                              << "Add";
    QTest::newRow("main View All") << Which::Main << "Command3"
                                   << "View All";
    QTest::newRow("main Set") << Which::Main << "Command4"
                              << "Set";
    QTest::newRow("main frame") << Which::Main << "Frame1"
                                << "Today's Objectives";
    QTest::newRow("all list") << Which::All << "Objectives"
                              << "All Objectives";
    QTest::newRow("all month") << Which::All << "whichMonth"
                               << "Month";
    QTest::newRow("all day") << Which::All << "whichDay"
                             << "Day";
    QTest::newRow("all year") << Which::All << "whichYear"
                              << "Year";
    QTest::newRow("all name") << Which::All << "ObjectiveName"
                              << "Name";
    QTest::newRow("all description") << Which::All << "Objective"
                                     << "Description";
    QTest::newRow("all Add") << Which::All << "Command1"
                             << "Add";
    QTest::newRow("all Remove") << Which::All << "Command2"
                                << "Remove";
    QTest::newRow("all Set") << Which::All << "Command3"
                             << "Set";
}

void LayoutTest::accessibleNames()
{
    QFETCH(Which, which);
    QFETCH(QString, name);
    QFETCH(QString, spoken);
    const auto window = makeWindow(which);
    // With an entry chosen, as after the load step: Qt on Linux would name the
    // drop-down by that entry.
    if (auto *month = window->findChild<QComboBox *>(QStringLiteral("whichMonth")))
        month->setCurrentIndex(11);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Qt keeps the interface in its own cache and owns it, so the test must not delete it.
    QAccessibleInterface *face =
        QAccessible::queryAccessibleInterface(control<QWidget>(window.get(), name.toLatin1()));
    QVERIFY(face);
    QCOMPARE(face->text(QAccessible::Name), spoken);
}

void LayoutTest::monthDropDownReadsOut_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("entry");
    // With index -1 there is no entry, so the value and the description are expected to be empty
    // while the name is still "Month".
    QTest::newRow("none chosen") << -1 << "";
    QTest::newRow("January") << 0 << "January";
    QTest::newRow("September") << 8 << "September";
    QTest::newRow("December") << 11 << "December";
}

// The name stays "Month" whatever is chosen; the entry is the value and the
// description; the popup list is the one child, and it leads back up.
void LayoutTest::monthDropDownReadsOut()
{
    QFETCH(int, position);
    QFETCH(QString, entry);
    frmAll window;
    auto *month = control<QComboBox>(&window, "whichMonth");
    month->setCurrentIndex(position);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(month);
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::ComboBox);
    QCOMPARE(face->text(QAccessible::Name), QString("Month"));
    QCOMPARE(face->text(QAccessible::Value), entry);
    QCOMPARE(face->text(QAccessible::Description), entry);
    QVERIFY(face->state().focusable);
    QVERIFY(face->state().expandable);
    QVERIFY(!face->state().expanded);
    // In the accessible tree the drop-down hangs under the same parent as in the widget tree, the
    // frame.
    QCOMPARE(face->parent()->object(), month->parentWidget());

    QCOMPARE(face->childCount(), 1);
    QAccessibleInterface *list = face->child(0);
    QVERIFY(list);
    QCOMPARE(list->object(), month->view());
    QCOMPARE(face->indexOfChild(list), 0);
    // Compares pointers: going down to the list and up again must give the very same interface
    // object, not another one for the same widget.
    QCOMPARE(list->parent(), face);
    QCOMPARE(list->childCount(), 12);
    // Children count from 0 like the combo box's entries, so child 8 is the ninth month.
    QCOMPARE(list->child(8)->text(QAccessible::Name), QString("September"));
}

// The same action is a toggle: done while the popup is closed it opens it, done again it closes
// it. The expanded state must follow both times.
void LayoutTest::monthDropDownOpensByAction()
{
    frmAll window;
    auto *month = control<QComboBox>(&window, "whichMonth");
    month->setCurrentIndex(2);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(month);
    QAccessibleActionInterface *actions = face->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));

    actions->doAction(QAccessibleActionInterface::showMenuAction());
    // The popup's visibility is polled, since it may need some turns of the event loop; the
    // expanded state is read only after that.
    QTRY_VERIFY(month->view()->isVisible());
    QVERIFY(face->state().expanded);
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    QTRY_VERIFY(!month->view()->isVisible());
    QVERIFY(!face->state().expanded);
    QCOMPARE(month->currentIndex(), 2);  // opening and closing chose nothing
}

void LayoutTest::focusedButtonDrawsTheListsRing_data()
{
    QTest::addColumn<Which>("which");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("other");  // a button without the focus
    QTest::newRow("main Done") << Which::Main << "Command1"
                               << "Command2";
    QTest::newRow("main View All") << Which::Main << "Command3"
                                   << "Command1";
    QTest::newRow("All Remove") << Which::All << "Command2"
                                << "Command3";
}

// The ring two pixels wide in the highlight colour, along the inside edge,
// that the focused list draws too.
void LayoutTest::focusedButtonDrawsTheListsRing()
{
    QFETCH(Which, which);
    QFETCH(QString, button);
    QFETCH(QString, other);
    const auto window = makeWindow(which);
    window->show();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // Samples the middle of each of the four sides at depths 0 and 1, eight colours in all. For a
    // button 49 by 17, at one image pixel per unit, x is 24 and y is 8, so depth 1 reads (24,1),
    // (24,15), (1,8) and (47,8). A ring one pixel wide would fail at depth 1.
    const auto edgesOf = [](QWidget *w) {
        const QImage image = w->grab().toImage();
        QList<QColor> edges;
        const int x = image.width() / 2, y = image.height() / 2;
        for (const int depth : {0, 1}) {
            edges << image.pixelColor(x, depth) << image.pixelColor(x, image.height() - 1 - depth)
                  << image.pixelColor(depth, y) << image.pixelColor(image.width() - 1 - depth, y);
        }
        return edges;
    };
    QWidget *list = listOf(window.get());
    list->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list->hasFocus());
    const QColor ring = list->palette().color(QPalette::Active, QPalette::Highlight);
    // The viewport is sampled, not the list, because the list's own border lies outside it. This
    // has to happen before the focus moves to the button below.
    QCOMPARE(edgesOf(static_cast<QAbstractScrollArea *>(list)->viewport()), QList<QColor>(8, ring));

    QPushButton *focused = buttonOf(window.get(), button.toLatin1());
    focused->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(focused->hasFocus());
    QCOMPARE(edgesOf(focused), QList<QColor>(8, ring));
    // None of the eight samples may have the ring's colour, so a button that drew the ring without
    // having the focus would fail.
    QVERIFY(!edgesOf(buttonOf(window.get(), other.toLatin1())).contains(ring));
}

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because the class with Q_OBJECT is defined in a source file, not a header.
QTEST_MAIN(LayoutTest)
#include "tst_layout.moc"
