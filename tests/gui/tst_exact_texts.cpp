// Texts come back from the boxes and through the file exactly as they were:
// no-break spaces, line and paragraph separators, backslashes before an n.

#include "gui_support.h"

#include "windows/description_box.h"

// Sends texts with unusual characters through the description box alone, and then through the
// whole program into the file and back. A given line break or separator must come back as it was,
// while one typed by the user becomes CR LF. In the file a line break is a backslash and an n, so
// backslashes that stand before an n need marking to be told from it.
class ExactTextsTest : public QObject {
    Q_OBJECT
private slots:
    void descriptionBoxGivesBackWhatItWasGiven_data();
    void descriptionBoxGivesBackWhatItWasGiven();
    void typedLineBreaksAreCrLfAndOtherCharactersStay();
    void setWithoutChangesLeavesTheFile_data();
    void setWithoutChangesLeavesTheFile();
    void typedBackslashNComesBackFromTheFile();
};

void ExactTextsTest::descriptionBoxGivesBackWhatItWasGiven_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("no-break space") << QString::fromUtf8("10\u00a0km");
    QTest::newRow("line separator") << QString::fromUtf8("one\u2028two");
    // Qt's text documents use this character for their own paragraph breaks, so the box has to
    // keep a given one apart from a CR LF.
    QTest::newRow("paragraph separator") << QString::fromUtf8("one\u2029two");
    QTest::newRow("CR LF lines") << QString("first\r\nsecond\r\n");
    QTest::newRow("tab and zero-width space") << QString::fromUtf8("a\tb\u200bc");
    QTest::newRow("backslash n") << QString("C:\\new\\notes");
    QTest::newRow("emoji") << QString::fromUtf8("\U0001F600 \u65e5\u672c");
}

void ExactTextsTest::descriptionBoxGivesBackWhatItWasGiven()
{
    QFETCH(QString, text);
    QWidget parent;
    DescriptionBox box(&parent);
    box.setText(text);
    QCOMPARE(box.text(), text);
}

void ExactTextsTest::typedLineBreaksAreCrLfAndOtherCharactersStay()
{
    QWidget parent;
    DescriptionBox box(&parent);
    box.setText(QString::fromUtf8("a\u00a0b\u2028c\r\nd"));
    // Moves the caret to the very end, so the typed text follows the d.
    QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_Return);
    QTest::keyClicks(&box, "x");
    // Shift+Return makes a line separator in Qt's text editors by default. It must come out as CR
    // LF too, while the separator given between b and c stays one.
    QTest::keyClick(&box, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&box, "y");
    QCOMPARE(box.text(), QString::fromUtf8("a\u00a0b\u2028c\r\nd\r\nx\r\ny"));
}

// Selecting an objective and pressing Set without touching anything changes
// no byte of the file, in either window: neither in a file of ours (which
// records its dates' form, and doubles backslashes before an n) nor in one
// of an older version (no record; the last backslash before an n is the
// line break), which a save that changes something would give the record.
void ExactTextsTest::setWithoutChangesLeavesTheFile_data()
{
    QTest::addColumn<bool>("inAll");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("shown");
    const QByteArray name = "[Schedule]\r\nName1=caf\xc3\xa9\xc2\xa0"
                            "bar\r\n";
    const QByteArray ours = name + "Objective1=10\xc2\xa0km\xe2\x80\xa8then\\nC:\\\\\\\\new \\\\ end\\\r\n"
                            + "Date1=3/4/2001\r\n[Orvane]\r\nDateForm=M/d/yyyy|HH:mm:ss\r\n";
    const QString oursShown = QString::fromUtf8("10\u00a0km\u2028then\u2029C:\\\\new \\\\ end\\");
    const QByteArray older =
        name + "Objective1=10\xc2\xa0km\xe2\x80\xa8then\\nC:\\\\nend \\\\ \\\r\n" + "Date1=3/4/2001\r\n";
    const QString olderShown = QString::fromUtf8("10\u00a0km\u2028then\u2029C:\\\u2029end \\\\ \\");
    QTest::newRow("main window") << false << ours << oursShown;
    QTest::newRow("All Objectives") << true << ours << oursShown;
    QTest::newRow("main window, older file") << false << older << olderShown;
    QTest::newRow("All Objectives, older file") << true << older << olderShown;
}

void ExactTextsTest::setWithoutChangesLeavesTheFile()
{
    QFETCH(bool, inAll);
    QFETCH(QByteArray, before);
    QFETCH(QString, shown);
    Program program;
    program.writeBytes(before);
    program.start();
    click(program.main(), mainButton::viewAll);
    QWidget *window = inAll ? static_cast<QWidget *>(program.all()) : program.main();
    clickEntry(window, 0);
    QCOMPARE(descriptionOf(window)->document()->toRawText(), shown);
    click(window, inAll ? allButton::set : mainButton::set);
    QVERIFY2(program.messages.seen.isEmpty(), qPrintable(describe(program.messages.seen)));
    QCOMPARE(program.bytes(), before);
}

void ExactTextsTest::typedBackslashNComesBackFromTheFile()
{
    Program program;
    program.start();
    frmMain *main = program.main();
    typeName(main, "Paths");
    QTest::keyClicks(descriptionOf(main), "C:\\new\\notes");
    QTest::keyClick(descriptionOf(main), Qt::Key_Return);
    QTest::keyClicks(descriptionOf(main), "ends\\");
    click(main, mainButton::add);
    QCOMPARE(program.records().size(), 1);
    QCOMPARE(program.records().at(0).todo, QString("C:\\new\\notes\r\nends\\"));
    clickEntryNamed(main, "Paths");
    QCOMPARE(static_cast<DescriptionBox *>(descriptionOf(main))->text(), QString("C:\\new\\notes\r\nends\\"));
}

QTEST_MAIN(ExactTextsTest)
#include "tst_exact_texts.moc"
