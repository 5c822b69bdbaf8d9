// Under regional settings that write the day before the month, the date
// fields still read month first, and dates round-trip through the file.

#include "gui_support.h"

// Runs the program under British settings, which main() puts in the environment before the
// application exists. One test adds an objective, one changes a stored one, and one only shows
// what a file holds. The fields take the month first by position, while dates in the file are read
// with the day first.
class DayFirstLocaleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void addReadsTheFieldsMonthFirst();
    void setReadsTheFieldsMonthFirst();
    void fileInTheseSettingsShowsItsDates();
};

// Qt Test calls this before the other slots, and when it fails they are not run. Without the en_GB
// locale on the machine they would prove nothing.
void DayFirstLocaleTest::initTestCase()
{
    QCOMPARE(QLocale::system().dateFormat(QLocale::ShortFormat).left(2), QString("dd"));
}

void DayFirstLocaleTest::addReadsTheFieldsMonthFirst()
{
    Program program;
    program.start();
    click(program.main(), mainButton::viewAll);
    frmAll *all = program.all();
    typeName(all, "Fourth of March");
    enterDate(all, 2, "4", "2031");
    click(all, allButton::add);
    QVERIFY2(program.messages.seen.isEmpty(), qPrintable(describe(program.messages.seen)));
    QCOMPARE(program.records().value(0).due, LocalDateTime(QDate(2031, 3, 4)));

    // Clears away the entered date, so that March 4 below must come from the record.
    all->resetDate();
    clickEntry(all, 0);
    QCOMPARE(dateFieldsOf(all), (DateFields{"March", "4", "2031"}));
}

void DayFirstLocaleTest::setReadsTheFieldsMonthFirst()
{
    Program program;
    // Day first, 01/12 is 1 December; month first it would be 12 January.
    program.writeBytes("[Schedule]\r\nName1=Timed\r\nObjective1=at noon\r\nDate1=01/12/2030 12:00:00\r\n");
    program.start();
    click(program.main(), mainButton::viewAll);
    frmAll *all = program.all();
    clickEntry(all, 0);
    QCOMPARE(dateFieldsOf(all), (DateFields{"December", "1", "2030"}));
    enterDate(all, 2, "4", "2031");
    click(all, allButton::set);
    QCOMPARE(program.records().value(0).due, LocalDateTime(QDate(2031, 3, 4)));
}

void DayFirstLocaleTest::fileInTheseSettingsShowsItsDates()
{
    Program program;
    // Both 04/03 and 03/04 are real dates, so a wrong order would show as April 3 and not as an
    // error.
    program.writeBytes(
        "[Schedule]\r\nName1=Written here\r\nObjective1=by this program\r\nDate1=04/03/2001 17:30:00\r\n");
    program.start();
    QCOMPARE(entriesOf(program.main()), QStringList{"Written here"});
    click(program.main(), mainButton::viewAll);
    clickEntry(program.all(), 0);
    QCOMPARE(dateFieldsOf(program.all()), (DateFields{"March", "4", "2001"}));
}

int main(int argc, char *argv[])
{
    // Before anything reads the regional settings.
    qputenv("LC_ALL", "en_GB.UTF-8");
    qputenv("LANG", "en_GB.UTF-8");
    QApplication app(argc, argv);
    DayFirstLocaleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_day_first_locale.moc"
