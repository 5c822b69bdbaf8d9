#include "windows/frm_main.h"

#include "app/messages.h"
#include "app/program_state.h"
#include "app/window_rules.h"
#include "windows/window_slots.h"
#include "windows/window_steps.h"
#include "storage/schedule_file.h"
#include "windows/description_box.h"
#include "windows/frm_all.h"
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

// The names of the objectives that are due, in store order; when none is, the
// name of the one due next (the first in store order among equals).
QStringList todaysNames()
{
    // Read through a const view: the store shares its records with the last
    // load, and a non-const access would copy them all.
    const ScheduleStore &store = schedule;
    QStringList names;
    for (int i = 1; i <= store.count(); ++i) {
        const ObjectiveRecord &record = store.at(i);
        if (record.due <= LocalDateTime::now())
            names.append(record.name);
    }
    if (names.isEmpty() && store.count() > 0) {
        int best = 1;
        for (int i = 2; i <= store.count(); ++i) {
            if (store.at(i).due < store.at(best).due)
                best = i;
        }
        names.append(store.at(best).name);
    }
    return names;
}

}  // namespace

frmMain::frmMain()
{
    setObjectName(QStringLiteral("frmMain"));
    setUpFixedWindow(this, QStringLiteral("Orvane 1.0"), twips(1830, 2280, 6705, 3450), stopwatchIcon());

    Frame1 =
        place(new QGroupBox(QStringLiteral("Today's Objectives"), this), "Frame1", twips(0, 0, 6615, 2775));
    Objectives = place(new ObjectiveList(Frame1), "Objectives", twips(120, 240, 2775, 2400));
    ObjectiveName = place(new QLineEdit(Frame1), "ObjectiveName", twips(3000, 240, 3495, 285));
    Objective = place(new DescriptionBox(Frame1), "Objective", twips(3000, 600, 3495, 1695));
    Command1 = makeButton(Frame1, "Command1", QStringLiteral("Done"), twips(3000, 2400, 735, 255));
    Command2 = makeButton(Frame1, "Command2", QStringLiteral("Add"), twips(3840, 2400, 735, 255));
    Command4 = makeButton(Frame1, "Command4", QStringLiteral("Set"), twips(4680, 2400, 735, 255));
    Command3 = makeButton(this, "Command3", QStringLiteral("View All"), twips(0, 2880, 1215, 495));
    status = new StatusLine(this);

    Objectives->setAccessibleName(Frame1->title());
    ObjectiveName->setAccessibleName(QStringLiteral("Name"));
    Objective->setAccessibleName(QStringLiteral("Description"));

    chainTabOrder({Objectives, Objective, Command1, Command2, Command3, ObjectiveName, Command4});
    Objectives->setFocus();

    connect(Objectives, &ObjectiveList::showRequested, this, &frmMain::Objectives_Click);
    connect(Command1, &QPushButton::clicked, this, &frmMain::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmMain::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frmMain::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &frmMain::Command4_Click);
}

void frmMain::Form_Load()
{
    iniPath = scheduleFileLocation();
    reloadTodaysSchedule(true);
    mainOpen = true;
    allOpen = false;
}

void frmMain::reloadTodaysSchedule(bool reload)
{
    loadSchedule();
    Objectives->refill(todaysNames());
    if (reload)
        refreshAllWindow();
}

// The All Objectives window's refresh. A window that does not exist yet is
// created, and its load step loads the file and fills its list: refreshing it
// again at once would only load the same file and fill the same list twice
// (at start-up, a list of every objective).
void frmMain::refreshAllWindow()
{
    if (existingAllWindow())
        allWindow().reloadSchedule(false);
    else
        allWindow();
}

void frmMain::Objectives_Click()
{
    const std::optional<SelectedEntry> selected = selectedEntry(*Objectives);
    if (!selected)
        return;
    const ObjectiveRecord *record = std::as_const(schedule).get(selected->key);
    if (!record)
        return;  // an entry the store no longer holds shows nothing
    ObjectiveName->setText(selected->key);
    ObjectiveName->setCursorPosition(0);  // a long name shows from its start
    Objective->setText(record->todo);
}

// Done: deletes the selected objective. Each command states its one change
// for the file; the refresh then loads the store from what the file holds.
void frmMain::Command1_Click()
{
    const std::optional<SelectedEntry> selected = selectedEntry(*Objectives);
    if (!selected)
        return;
    const bool known = scheduleHasKey(selected->key);
    emptyBox(ObjectiveName);
    Objective->clear();
    const bool saved = known && saveSchedule(ScheduleChange::remove(selected->key));
    reloadTodaysSchedule(true);
    if (saved && !Objectives->texts().contains(selected->key))
        status->announce(doneNotice(selected->key));
}

// Add: a new objective from the two boxes, due now.
void frmMain::Command2_Click()
{
    if (Objective->text().isEmpty())
        Objective->setText(placeholderDescription);
    const QString name = ObjectiveName->text();
    if (!acceptName(name, this, scheduleHasName))
        return;
    const bool saved = saveSchedule(ScheduleChange::append({name, Objective->text(), LocalDateTime::now()}));
    reloadTodaysSchedule(true);
    if (saved && Objectives->texts().contains(name))
        status->announce(addedNotice(name));
}

// View All: shows the All Objectives window, creating it first when it does not exist.
void frmMain::Command3_Click()
{
    frmAll &all = allWindow();
    all.show();
    all.raise();
    all.activateWindow();
}

// Set: the selected objective takes the name and description of the boxes.
// No duplicate-name test: the load after the save numbers a repeated name.
void frmMain::Command4_Click()
{
    const std::optional<SelectedEntry> selected = selectedEntry(*Objectives);
    if (!selected)
        return;
    const QString name = ObjectiveName->text();
    if (!acceptName(name, this))
        return;
    if (Objective->text().isEmpty())
        Objective->setText(placeholderDescription);
    const bool saved = scheduleHasKey(selected->key)
                       && saveSchedule(ScheduleChange::assign(selected->key, name, Objective->text()));
    reloadTodaysSchedule(true);
    if (saved && Objectives->texts().contains(name))
        status->announce(setNotice(name));
}

void frmMain::closeEvent(QCloseEvent *event)
{
    event->accept();
    Form_Unload();
    windowClosed(this);
}

void frmMain::Form_Unload()
{
    mainOpen = false;
    endUnlessOtherWindowOpen(allOpen, existingAllWindow());
}
