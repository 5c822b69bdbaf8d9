#pragma once

#include "platform/local_date_time.h"

#include <QWidget>
#include <optional>

class DescriptionBox;
class DropDownList;
class ObjectiveList;
class QGroupBox;
class QLineEdit;
class QPushButton;
class StatusLine;

// The All Objectives window: every objective, the selected one's name,
// description and due day, and the commands Add, Remove and Set.
class frmAll : public QWidget {
    Q_OBJECT
public:
    frmAll();

    // Runs once, when the window has been created (hidden).
    void Form_Load();
    // Rebuilds the store from the file and refills the list; with `reload`
    // set, then refreshes the main window too.
    void reloadSchedule(bool reload);
    // The date fields show today.
    void resetDate();
    // The date fields show the day of `d`; its time of day is not shown.
    void setDate(const LocalDateTime &d);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Form_Unload();
    void Objectives_Click();  // shows the selected objective
    void Command1_Click();    // Add
    void Command2_Click();    // Remove
    void Command3_Click();    // Set

    void showDate(const QDate &date);
    // The start of the day the date fields give (month first), or nothing
    // when they give no date.
    std::optional<LocalDateTime> dueFromFields() const;
    bool otherEntryHasName(int selected, const QString &name) const;

    QGroupBox *Frame1;
    ObjectiveList *Objectives;
    DropDownList *whichMonth;
    QLineEdit *whichDay;
    QLineEdit *whichYear;
    QLineEdit *ObjectiveName;
    DescriptionBox *Objective;
    QPushButton *Command1;
    QPushButton *Command2;
    QPushButton *Command3;
    StatusLine *status;  // what a screen reader hears after a command or a month key
};
