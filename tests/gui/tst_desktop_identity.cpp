// The program's windows carry the desktop entry's identity: the application
// id is the entry's file name, and the window class its StartupWMClass.

#include "app/desktop_identity.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The value of `key` in the desktop entry of the source tree.
QString entryValue(const QString &key)
{
    QFile entry(
        QStringLiteral(ORVANE_FIXTURES "/../../data/%1.desktop.in").arg(QLatin1String(desktopEntryId)));
    if (!entry.open(QIODevice::ReadOnly))
        return QStringLiteral("(no entry %1)").arg(entry.fileName());
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(key), QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(entry.readAll())).captured(1);
}

}  // namespace

class DesktopIdentityTest : public QObject {
    Q_OBJECT
private slots:
    void matchesTheEntry()
    {
        setDesktopIdentity();
        QCOMPARE(QGuiApplication::desktopFileName(), QString::fromLatin1(desktopEntryId));
        QCOMPARE(entryValue(QStringLiteral("Icon")), QString::fromLatin1(desktopEntryId));
        // On X11 the window class is the application name.
        QCOMPARE(entryValue(QStringLiteral("StartupWMClass")), QCoreApplication::applicationName());
    }
};

QTEST_MAIN(DesktopIdentityTest)
#include "tst_desktop_identity.moc"
