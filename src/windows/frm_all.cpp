#include "windows/frm_all.h"

#include "app/messages.h"
#include "app/program_state.h"
#include "app/window_rules.h"
#include "windows/window_slots.h"
#include "windows/window_steps.h"
#include "platform/date_text.h"
#include "storage/schedule_file.h"
#include "windows/description_box.h"
#include "windows/drop_down_list.h"
#include "windows/frm_main.h"
#include "windows/icons.h"
#include "windows/objective_list.h"
#include "windows/status_line.h"
#include "windows/window_layout.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

namespace {

const QStringList monthNames = {
    QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
    QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
    QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
    QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December"),
};

QStringList allNames()
{
    // Read through a const view: the store shares its records with the last
    // load, and a non-const access would copy them all.
    const ScheduleStore &store = schedule;
    QStringList names;
    names.reserve(store.count());
    for (int i = 1; i <= store.count(); ++i)
        names.append(store.at(i).name);
    return names;
}

// The tooltip line under a long name: when that objective is due.
QString dueLine(const QString &name)
{
    const ObjectiveRecord *record = std::as_const(schedule).get(name);
    if (!record)
        return QString();
    const QLocale locale;
    return QStringLiteral("Due %1 %2")
        .arg(locale.toString(record->due.date, QLocale::LongFormat),
             locale.toString(record->due.time, QLocale::ShortFormat));
}

}  // namespace

frmAll::frmAll()
{
    setObjectName(QStringLiteral("frmAll"));
    setUpFixedWindow(this, QStringLiteral("All Objectives"), twips(1965, 2445, 6690, 2865), ruledSheetIcon());

    Frame1 = place(new QGroupBox(QStringLiteral("All Objectives"), this), "Frame1", twips(0, 0, 6615, 2775));
    Objectives = place(new ObjectiveList(Frame1), "Objectives", twips(120, 240, 2535, 2400));
    whichMonth = place(new DropDownList(Frame1), "whichMonth", twips(2760, 240, 1215, 315));
    whichDay = place(new QLineEdit(Frame1), "whichDay", twips(4080, 240, 615, 285));
    whichYear = place(new QLineEdit(Frame1), "whichYear", twips(4800, 240, 1215, 285));
    ObjectiveName = place(new QLineEdit(Frame1), "ObjectiveName", twips(2760, 600, 3735, 285));
    Objective = place(new DescriptionBox(Frame1), "Objective", twips(2760, 960, 3735, 1335));
    Command1 = makeButton(Frame1, "Command1", QStringLiteral("Add"), twips(2760, 2400, 855, 255));
    Command2 = makeButton(Frame1, "Command2", QStringLiteral("Remove"), twips(3720, 2400, 855, 255));
    Command3 = makeButton(Frame1, "Command3", QStringLiteral("Set"), twips(4680, 2400, 855, 255));
    status = new StatusLine(this);

    whichMonth->addItems(monthNames);
    whichMonth->setCurrentIndex(-1);  // none until the load step selects one

    Objectives->setAccessibleName(Frame1->title());
    whichMonth->setAccessibleName(QStringLiteral("Month"));
    whichDay->setAccessibleName(QStringLiteral("Day"));
    whichYear->setAccessibleName(QStringLiteral("Year"));
    ObjectiveName->setAccessibleName(QStringLiteral("Name"));
    Objective->setAccessibleName(QStringLiteral("Description"));

    chainTabOrder({Objectives, whichMonth, whichDay, whichYear, ObjectiveName, Objective, Command1, Command2,
                   Command3});
    Objectives->setFocus();

    Objectives->setToolTipDetail(dueLine);
    connect(Objectives, &ObjectiveList::showRequested, this, &frmAll::Objectives_Click);
    connect(whichMonth, &DropDownList::changedByKey, this,
            [this] { status->announce(whichMonth->currentText() + QLatin1Char('.')); });
    connect(Command1, &QPushButton::clicked, this, &frmAll::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmAll::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frmAll::Command3_Click);
}

void frmAll::Form_Load()
{
    resetDate();
    reloadSchedule(false);
    allOpen = true;
}

void frmAll::reloadSchedule(bool reload)
{
    loadSchedule();
    Objectives->refill(allNames());
    if (reload)
        mainWindow().reloadTodaysSchedule(false);
}

void frmAll::resetDate()
{
    showDate(LocalDateTime::now().date);
}

void frmAll::setDate(const LocalDateTime &d)
{
    showDate(d.date);
}

void frmAll::showDate(const QDate &date)
{
    whichDay->setText(QString::number(date.day()));
    whichYear->setText(QString::number(date.year()));
    whichMonth->setCurrentIndex(date.month() - 1);
}

std::optional<LocalDateTime> frmAll::dueFromFields() const
{
    const std::optional<QDate> day =
        dateFromParts(whichMonth->currentIndex() + 1, whichDay->text(), whichYear->text());
    if (!day)
        return std::nullopt;
    return LocalDateTime(*day);
}

bool frmAll::otherEntryHasName(int selected, const QString &name) const
{
    // One walk over the list's own texts: a look-up per entry would cost a
    // model index and a variant each.
    const QStringList texts = Objectives->texts();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i != selected && texts.at(i) == name)
            return true;
    }
    return false;
}

void frmAll::Objectives_Click()
{
    const std::optional<SelectedEntry> selected = selectedEntry(*Objectives);
    if (!selected)
        return;
    const ObjectiveRecord *record = std::as_const(schedule).get(selected->key);
    if (!record)
        return;  // an entry the store does not hold (see Add) shows nothing
    ObjectiveName->setText(selected->key);
    ObjectiveName->setCursorPosition(0);  // a long name shows from its start
    Objective->setText(record->todo);
    setDate(record->due);
}

// Add: a new objective from the fields, due at the start of the day they give.
// This list gets the name appended; it is not refilled. The name is checked
// again on the file as it is when saved: an entry of this list must not
// stand for an objective another program added under the same name.
void frmAll::Command1_Click()
{
    if (Objective->text().isEmpty())
        Objective->setText(placeholderDescription);
    const QString name = ObjectiveName->text();
    if (!acceptName(name, this, scheduleHasName))
        return;
    const std::optional<LocalDateTime> due = dueFromFields();
    if (!due) {
        showMessage(badDateMessage, this);
        return;
    }
    const ObjectiveRecord record{name, Objective->text(), *due};
    const AddOutcome outcome = saveNewObjective(record);
    if (outcome == AddOutcome::NameTaken) {
        showMessage(duplicateNameMessage, this);
        return;
    }
    if (outcome == AddOutcome::Added)
        Objectives->append(name);
    // Its load gives the store the new record, with its key.
    mainWindow().reloadTodaysSchedule(false);
    // Unsaved, the list shows what the file holds.
    if (outcome == AddOutcome::Failed)
        Objectives->refill(allNames());
    else if (scheduleHasName(name))
        status->announce(addedNotice(name));
}

// Remove: deletes the selected objective.
void frmAll::Command2_Click()
{
    const std::optional<SelectedEntry> selected = selectedEntry(*Objectives);
    if (!selected)
        return;
    const bool known = scheduleHasKey(selected->key);
    Objectives->removeAt(selected->position);
    emptyBox(ObjectiveName);
    Objective->clear();
    resetDate();
    const bool saved = known && saveSchedule(ScheduleChange::remove(selected->key));
    reloadSchedule(true);
    if (saved && !Objectives->texts().contains(selected->key))
        status->announce(removedNotice(selected->key));
}

// Set: the selected objective takes the name, description and due day of the
// fields. Everything is checked before anything is assigned.
void frmAll::Command3_Click()
{
    const std::optional<SelectedEntry> selected = selectedEntry(*Objectives);
    if (!selected)
        return;
    const QString name = ObjectiveName->text();
    const auto otherHasName = [&](const QString &n) { return otherEntryHasName(selected->position, n); };
    if (!acceptName(name, this, otherHasName))
        return;
    const std::optional<LocalDateTime> due = dueFromFields();
    if (!due) {
        showMessage(badDateMessage, this);
        return;
    }
    if (Objective->text().isEmpty())
        Objective->setText(placeholderDescription);
    const bool saved = scheduleHasKey(selected->key)
                       && saveSchedule(ScheduleChange::assign(selected->key, name, Objective->text(), *due));
    reloadSchedule(true);
    if (saved && Objectives->texts().contains(name))
        status->announce(setNotice(name));
}

void frmAll::closeEvent(QCloseEvent *event)
{
    event->accept();
    Form_Unload();
    windowClosed(this);
}

void frmAll::Form_Unload()
{
    allOpen = false;
    endUnlessOtherWindowOpen(mainOpen, existingMainWindow());
}
