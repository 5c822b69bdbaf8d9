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
    loadSchedule(schedule, iniPath);
}

bool saveSchedule()
{
    const QString problem = saveSchedule(schedule, iniPath);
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
