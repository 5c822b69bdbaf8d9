#pragma once

// Shared by the widget tests: a run of the program on a schedule file of the
// test's own, message boxes answered from the test, and small helpers to find
// and drive the controls.

#include "app/messages.h"
#include "app/program_state.h"
#include "app/window_rules.h"
#include "windows/window_slots.h"
#include "storage/schedule_file.h"
#include "windows/frm_all.h"
#include "windows/frm_main.h"
#include "windows/objective_list.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <utility>

// One objective as the test writes it into a schedule file.
struct Entry {
    QString name;
    QString stored;  // the description as the file holds it ("\n" for a line break)
    QDateTime due;
};

// The due date text the way the US regional settings write it (and the
// storage always reads): the date alone at midnight.
inline QString usDateText(const QDateTime &due)
{
    if (due.time() == QTime(0, 0))
        return due.toString(QStringLiteral("M/d/yyyy"));
    return due.toString(QStringLiteral("M/d/yyyy h:mm:ss AP"));
}

inline QByteArray scheduleText(const QList<Entry> &entries)
{
    QByteArray text = "[Schedule]\r\n";
    for (int i = 0; i < entries.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        text += "Name" + n + "=" + entries[i].name.toUtf8() + "\r\n";
        text += "Objective" + n + "=" + entries[i].stored.toUtf8() + "\r\n";
        text += "Date" + n + "=" + usDateText(entries[i].due).toUtf8() + "\r\n";
    }
    return text;
}

// What a schedule file holds, read the way the program reads it.
struct Record {
    QString name;
    QString todo;
    LocalDateTime due;
    bool operator==(const Record &o) const { return name == o.name && todo == o.todo && due == o.due; }
};

inline QList<Record> recordsOf(const ScheduleStore &store)
{
    QList<Record> records;
    for (int i = 1; i <= store.count(); ++i)
        records.append({store.at(i).name, store.at(i).todo, store.at(i).due});
    return records;
}

inline QList<Record> recordsIn(const QString &path)
{
    ScheduleStore store;
    static_cast<void>(readScheduleFile(store, path));  // a file that cannot be read has no records
    return recordsOf(store);
}

// One line per record, to compare with a readable difference.
inline QStringList linesOf(const QList<Record> &records)
{
    QStringList lines;
    for (const Record &r : records)
        lines.append(r.name + QStringLiteral(" | ") + r.todo + QStringLiteral(" | ")
                     + r.due.date.toString(Qt::ISODate) + QLatin1Char(' ')
                     + r.due.time.toString(Qt::ISODate));
    return lines;
}

inline QStringList namesIn(const QString &path)
{
    QStringList names;
    for (const Record &r : recordsIn(path))
        names.append(r.name);
    return names;
}

inline LocalDateTime local(const QDateTime &value)
{
    return LocalDateTime(value.date(),
                         QTime(value.time().hour(), value.time().minute(), value.time().second()));
}

// A message box the program showed.
struct ShownMessage {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QAbstractButton *>::size_type buttonCount = 0;
    bool okButton = false;
    bool modal = false;
    QList<Record> storeWhileShown;  // what the program's `schedule` held while the box was up
};

// Watches for modal message boxes while it lives, records each one and presses
// its OK button, so that no test ever waits for a person.
class MessageWatcher : public QObject {
public:
    MessageWatcher()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, this, [this] { answer(); });
        timer.start();
    }
    QList<ShownMessage> seen;

private:
    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        ShownMessage shown;
        shown.title = box->windowTitle();
        shown.text = box->text();
        shown.icon = box->icon();
        shown.buttonCount = box->buttons().size();
        shown.okButton = box->button(QMessageBox::Ok) != nullptr;
        shown.modal = box->isModal();
        shown.storeWhileShown = recordsOf(std::as_const(::schedule));
        seen.append(shown);
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }
    QTimer timer;
};

// One run of the program on a schedule file in a temporary folder of its own.
// "Ending the program" is recorded here instead of leaving the event loop.
class Program {
public:
    Program()
    {
        path = dir.filePath(QStringLiteral("schedule.ini"));
        const QString file = path;
        scheduleFileLocation = [file] { return file; };
        setProgramEndHandler([this] { ++endCount; });
    }
    ~Program()
    {
        discardWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mainOpen = false;
        allOpen = false;
        schedule.clear();
        iniPath.clear();
        setProgramEndHandler([] {});
    }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    void write(const QList<Entry> &entries) { writeBytes(scheduleText(entries)); }
    void writeBytes(const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    void copyFixture(const QString &name)
    {
        QFile::remove(path);
        QVERIFY(QFile::copy(QStringLiteral(ORVANE_FIXTURES "/gui/") + name, path));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    QByteArray bytes() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QList<Record> records() const { return recordsIn(path); }
    QStringList names() const { return namesIn(path); }
    // What the program's store `schedule` holds.
    QList<Record> storeRecords() const { return recordsOf(std::as_const(schedule)); }

    // The program's entry, as main() runs it.
    void start() { startProgram(); }
    bool ended() const { return endCount > 0; }

    frmMain *main() const { return existingMainWindow(); }
    frmAll *all() const { return existingAllWindow(); }

    QTemporaryDir dir;
    QString path;
    int endCount = 0;
    // Every message box of the run, answered at once.
    MessageWatcher messages;
};

// A hidden widget of kind T, for a control that is missing.
template <class T>
T *standIn()
{
    static QPointer<T> widget;
    if (!widget)
        widget = new T(nullptr);
    return widget;
}

// The control of `window` with this object name. A missing one fails the test
// as QVERIFY does, and a hidden stand-in of the same kind is given back, so
// that the test goes on to its end and the tests after it still run.
template <class T>
T *control(QWidget *window, const char *name)
{
    if (T *found = window ? window->findChild<T *>(QString::fromLatin1(name)) : nullptr)
        return found;
    const QByteArray why = window ? "no control " + QByteArray(name) + " of the expected kind in "
                                        + window->objectName().toUtf8()
                                  : "no window to find " + QByteArray(name) + " in";
    static_cast<void>(QTest::qVerify(false, name, why.constData(), __FILE__, __LINE__));
    return standIn<T>();
}

inline ObjectiveList *listOf(QWidget *window)
{
    return control<ObjectiveList>(window, "Objectives");
}
inline QLineEdit *nameBoxOf(QWidget *window)
{
    return control<QLineEdit>(window, "ObjectiveName");
}
inline QPlainTextEdit *descriptionOf(QWidget *window)
{
    return control<QPlainTextEdit>(window, "Objective");
}
inline QPushButton *buttonOf(QWidget *window, const char *name)
{
    return control<QPushButton>(window, name);
}
inline QPushButton *buttonOf(QWidget *window, const QByteArray &name)
{
    return buttonOf(window, name.constData());
}
template <class T>
T *control(QWidget *window, const QByteArray &name)
{
    return control<T>(window, name.constData());
}

// The texts a list shows, read from its model as the view draws them.
inline QStringList textsIn(const QAbstractItemView *list)
{
    QStringList texts;
    const QAbstractItemModel *model = list->model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, 0).data().toString());
    return texts;
}

inline QStringList entriesOf(QWidget *window)
{
    return textsIn(listOf(window));
}

// -1 when no entry is selected. More than one selected entry fails the test.
inline int selectedRowIn(const QAbstractItemView *list)
{
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    const QByteArray why =
        "a single-selection list has " + QByteArray::number(selected.size()) + " entries selected";
    static_cast<void>(QTest::qVerify(selected.size() <= 1, "one selected entry at most", why.constData(),
                                     __FILE__, __LINE__));
    return selected.isEmpty() ? -1 : selected.first().row();
}

inline int selectedRowOf(QWidget *window)
{
    return selectedRowIn(listOf(window));
}

// The entry the keyboard is on, selected or not; -1 when there is none.
inline int currentRowOf(QWidget *window)
{
    return listOf(window)->currentIndex().row();
}

// The centre of the entry at `row` in the list's viewport.
inline QPoint entryCentre(const QAbstractItemView *list, int row)
{
    return list->visualRect(list->model()->index(row, 0)).center();
}

// Clicks the entry at `row` with the mouse, as a person would.
inline void clickEntry(QWidget *window, int row)
{
    ObjectiveList *list = listOf(window);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entryCentre(list, row));
}

inline void clickEntryNamed(QWidget *window, const QString &name)
{
    clickEntry(window, entriesOf(window).indexOf(name));
}

inline void click(QWidget *window, const char *button)
{
    QTest::mouseClick(buttonOf(window, button), Qt::LeftButton);
}
inline void click(QWidget *window, const QByteArray &button)
{
    click(window, button.constData());
}

inline void typeInto(QLineEdit *box, const QString &text)
{
    box->clear();
    QTest::keyClicks(box, text);
}

inline void typeName(QWidget *window, const QString &text)
{
    typeInto(nameBoxOf(window), text);
}

inline void typeDescription(QWidget *window, const QString &text)
{
    descriptionOf(window)->setPlainText(text);
}

// The main window's buttons and the All Objectives window's buttons by caption.
namespace mainButton {
constexpr char done[] = "Command1";
constexpr char add[] = "Command2";
constexpr char viewAll[] = "Command3";
constexpr char set[] = "Command4";
}  // namespace mainButton
namespace allButton {
constexpr char add[] = "Command1";
constexpr char remove[] = "Command2";
constexpr char set[] = "Command3";
}  // namespace allButton

// The date fields of the All Objectives window.
struct DateFields {
    QString month;
    QString day;
    QString year;
    bool operator==(const DateFields &o) const { return month == o.month && day == o.day && year == o.year; }
};

inline DateFields dateFieldsOf(QWidget *all)
{
    return {control<QComboBox>(all, "whichMonth")->currentText(), control<QLineEdit>(all, "whichDay")->text(),
            control<QLineEdit>(all, "whichYear")->text()};
}

inline DateFields fieldsFor(const QDate &date)
{
    return {QLocale::c().standaloneMonthName(date.month()), QString::number(date.day()),
            QString::number(date.year())};
}

inline void enterDate(QWidget *all, int monthPosition, const QString &day, const QString &year)
{
    control<QComboBox>(all, "whichMonth")->setCurrentIndex(monthPosition);
    typeInto(control<QLineEdit>(all, "whichDay"), day);
    typeInto(control<QLineEdit>(all, "whichYear"), year);
}

// Today's date fields, allowing for the date changing while the test ran.
inline bool showsToday(QWidget *all, const QDate &before)
{
    const DateFields shown = dateFieldsOf(all);
    return shown == fieldsFor(before) || shown == fieldsFor(QDate::currentDate());
}

// Three objectives: Dentist (due 4 March 2001, 17:30, two-line description),
// Taxes (due 2090), Garden (due 1999, earlier than Dentist but stored after it).
inline constexpr char threeFixture[] = "three.ini";

// While it lives, the program's clock stands still at `moment`.
class FixedClock {
public:
    explicit FixedClock(const QDateTime &moment)
    {
        const qint64 seconds = moment.toSecsSinceEpoch();
        LocalDateTime::setClock([seconds] { return seconds; });
    }
    ~FixedClock() { LocalDateTime::setClock({}); }
    FixedClock(const FixedClock &) = delete;
    FixedClock &operator=(const FixedClock &) = delete;
};

inline QString describe(const QList<ShownMessage> &messages)
{
    QStringList texts;
    for (const ShownMessage &m : messages)
        texts.append(m.text);
    return texts.join(QStringLiteral(" | "));
}
