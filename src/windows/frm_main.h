#pragma once

#include <QWidget>

class DescriptionBox;
class ObjectiveList;
class QGroupBox;
class QLineEdit;
class QPushButton;
class StatusLine;

// The main window, "Orvane 1.0": the objectives that are due (or else the one
// due next), the commands Done, Add and Set, and "View All".
class frmMain : public QWidget {
    Q_OBJECT
public:
    frmMain();

    // Runs once, when the window has been created (hidden).
    void Form_Load();
    // Rebuilds the store from the file and refills the today's list; with
    // `reload` set, then refreshes the All Objectives window too.
    void reloadTodaysSchedule(bool reload);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Form_Unload();
    void refreshAllWindow();
    void Objectives_Click();  // shows the selected objective
    void Command1_Click();    // Done
    void Command2_Click();    // Add
    void Command3_Click();    // View All
    void Command4_Click();    // Set

    QGroupBox *Frame1;
    ObjectiveList *Objectives;
    QLineEdit *ObjectiveName;
    DescriptionBox *Objective;
    QPushButton *Command1;
    QPushButton *Command2;
    QPushButton *Command3;
    QPushButton *Command4;
    StatusLine *status;  // what a screen reader hears after a command
};
