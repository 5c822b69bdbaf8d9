/*
 * Reads the schedule file into the shared `schedule`, and writes changes to the file alone, so the
 * two agree again only after the next load. Loading and both ways of saving work on `iniPath`,
 * which has to be set before them, and each reports a failure in a message box over the active
 * window.
 */
#include "app/program_state.h"

#include "app/memory_release.h"
#include "app/messages.h"
#include "platform/exe_folder.h"
#include "storage/schedule_file.h"

#include <QApplication>

#include <utility>

ScheduleStore schedule;
QString iniPath;
bool mainOpen = false;
bool allOpen = false;

std::function<QString()> scheduleFileLocation = scheduleFilePath;

void loadSchedule()
{
    // A problem already shown is not shown again by every refresh.
    static QString lastProblem;  // with the file it was about
    const Result<> read = readScheduleFile(schedule, iniPath);
    // The path is part of what is compared, so the same reason for another file is shown again. A
    // good read gives an empty string, which lets an old problem be shown once more if it returns.
    const QString seen = read ? QString() : iniPath + QLatin1Char('\n') + read.reason();
    if (seen != lastProblem && !read)
        showMessage(loadFailedMessage(read.reason()), QApplication::activeWindow());
    lastProblem = seen;
    // Every command and the start-up end with a load.
    releaseFreedMemoryWhenIdle();
}

bool saveSchedule(const ScheduleChange &change)
{
    const Result<> changed = changeScheduleFile(change, iniPath);
    if (changed)
        return true;
    showMessage(saveFailedMessage(changed.reason()), QApplication::activeWindow());
    return false;
}

namespace {

bool hasName(const ScheduleStore &store, const QString &name)
{
    bool found = false;
    store.forEach([&](const Objective &record) {
        // Each record overwrites `found`, so the walk has to stop at the match, or a later record
        // would reset it.
        found = record.name == name;
        return !found;
    });
    return found;
}

}  // namespace

AddOutcome saveNewObjective(const Objective &record)
{
    bool taken = false;
    const Result<> changed = changeScheduleFile(iniPath, [&](const ScheduleStore &asRead) {
        // Checked against the records handed in here, not `schedule`. A taken name gives an empty
        // list of changes, so `taken` is what separates NameTaken from Added when the call
        // succeeds.
        taken = hasName(asRead, record.name);
        return taken ? std::vector<ScheduleChange>{}
                     : std::vector<ScheduleChange>{ScheduleChange::append(record)};
    });
    if (!changed) {
        showMessage(saveFailedMessage(changed.reason()), QApplication::activeWindow());
        return AddOutcome::Failed;
    }
    return taken ? AddOutcome::NameTaken : AddOutcome::Added;
}

bool scheduleHasName(const QString &name)
{
    return hasName(schedule, name);
}

bool scheduleHasKey(const QString &key)
{
    return std::as_const(schedule).get(key) != nullptr;  // const: no copy of the shared records
}
