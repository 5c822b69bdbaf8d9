#include "app/program_state.h"

#include "app/messages.h"
#include "platform/exe_folder.h"
#include "storage/schedule_file.h"

#include <QApplication>

ScheduleStore schedule;
QString iniPath;
bool mainOpen = false;
bool allOpen = false;

std::function<QString()> scheduleFileLocation = scheduleFilePath;

void loadSchedule()
{
    // A problem already shown is not shown again by every refresh.
    static QString lastProblem;  // with the file it was about
    const QString problem = loadSchedule(schedule, iniPath);
    const QString seen = problem.isEmpty() ? QString() : iniPath + QLatin1Char('\n') + problem;
    if (seen != lastProblem && !problem.isEmpty())
        showMessage(loadFailedMessage(problem), QApplication::activeWindow());
    lastProblem = seen;
}

bool saveSchedule(const ScheduleChange &change)
{
    const QString problem = changeScheduleFile(change, iniPath);
    if (problem.isEmpty())
        return true;
    showMessage(saveFailedMessage(problem), QApplication::activeWindow());
    return false;
}

bool scheduleHasName(const QString &name)
{
    bool found = false;
    schedule.forEach([&](const Objective &record) {
        found = record.name == name;
        return !found;
    });
    return found;
}
