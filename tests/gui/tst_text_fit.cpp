// Every caption, drop-down entry and typed text shows whole at scale factors
// 1, 1.5 and 2. The controls keep their layout sizes and the default font, so
// nothing may be cut off by a frame, a margin or the drop-down's arrow.

#include "gui_support.h"

#include <QPainter>
#include <QStyleOptionComboBox>
#include <cmath>
#include <memory>

namespace {

enum class Which { Main, All };

std::unique_ptr<QWidget> makeWindow(Which which)
{
    if (which == Which::Main)
        return std::make_unique<frmMain>();
    return std::make_unique<frmAll>();
}

const QStringList months = {"January", "February", "March",     "April",   "May",      "June",
                            "July",    "August",   "September", "October", "November", "December"};

// Text is drawn in the palette's black; frames, backgrounds and the light lines
// of the default style are lighter than this.
constexpr int inkLevel = 110;

QRect inkBounds(const QImage &image, const QRect &area)
{
    QRect bounds;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qGray(image.pixel(x, y)) < inkLevel)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

QRect toDevice(const QRect &logical, qreal scale)
{
    const int left = int(std::floor(logical.left() * scale));
    const int top = int(std::floor(logical.top() * scale));
    const int right = int(std::ceil((logical.left() + logical.width()) * scale));
    const int bottom = int(std::ceil((logical.top() + logical.height()) * scale));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// The control as the screen shows it at `scale` device pixels per pixel. A frame
// is drawn without the controls inside it, which would cover its caption's surroundings.
QImage renderedAt(QWidget *control, qreal scale)
{
    QPixmap sheet((QSizeF(control->size()) * scale).toSize());
    sheet.setDevicePixelRatio(scale);
    sheet.fill(Qt::white);
    const QWidget::RenderFlags flags = qobject_cast<QGroupBox *>(control)
                                           ? QWidget::RenderFlags(QWidget::DrawWindowBackground)
                                           : QWidget::DrawWindowBackground | QWidget::DrawChildren;
    control->render(&sheet, QPoint(), QRegion(), flags);
    return sheet.toImage();
}

// The ink of `text` in `font` at `scale`, drawn with nothing to bound it.
QSize freeInk(const QFont &font, const QString &text, qreal scale)
{
    const QFontMetrics metrics(font);
    QPixmap sheet((QSizeF(metrics.horizontalAdvance(text) + 40, metrics.height() + 40) * scale).toSize());
    sheet.setDevicePixelRatio(scale);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(20, 20 + metrics.ascent()), text);
    painter.end();
    return inkBounds(sheet.toImage(), sheet.toImage().rect()).size();
}

QStyleOptionComboBox comboOption(const QComboBox *box)
{
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.currentText = box->currentText();
    option.frame = box->hasFrame();
    option.subControls = QStyle::SC_All;
    return option;
}

QRect comboPart(const QComboBox *box, QStyle::SubControl part)
{
    const QStyleOptionComboBox option = comboOption(box);
    return box->style()->subControlRect(QStyle::CC_ComboBox, &option, part, box);
}

// Where the control may draw its text, in its own coordinates: the drop-down's
// edit field (its arrow is dark too), a scrolled box's viewport (so are the
// scroll bar's arrows), else the whole control.
QRect textArea(QWidget *control)
{
    if (auto *box = qobject_cast<QComboBox *>(control))
        return comboPart(box, QStyle::SC_ComboBoxEditField);
    if (auto *scrolled = qobject_cast<QAbstractScrollArea *>(control))
        return scrolled->viewport()->geometry();
    return control->rect();
}

// Puts `text` where the control shows text; an empty `text` keeps its caption.
QString showText(QWidget *control, const QString &text)
{
    if (auto *box = qobject_cast<QComboBox *>(control))
        box->setCurrentIndex(box->findText(text));
    else if (auto *line = qobject_cast<QLineEdit *>(control))
        line->setText(text);
    else if (auto *description = qobject_cast<QPlainTextEdit *>(control))
        description->setPlainText(text);
    else if (auto *list = qobject_cast<ObjectiveList *>(control))
        list->append(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        return button->text();
    else if (auto *frame = qobject_cast<QGroupBox *>(control))
        return frame->title();
    return text;
}

}  // namespace

Q_DECLARE_METATYPE(Which)

class TextFitTest : public QObject {
    Q_OBJECT
private slots:
    void shownWhole_data();
    void shownWhole();
    void monthFitsItsEditField_data();
    void monthFitsItsEditField();
};

void TextFitTest::shownWhole_data()
{
    QTest::addColumn<Which>("which");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("scale");

    // Typed texts with capitals, descenders and a comma, as short as the boxes
    // hold without scrolling.
    const QString typed = QStringLiteral("Pay July rent, Jog");
    struct Row {
        Which which;
        const char *name;
        QString text;  // empty: the control's own caption
    };
    QList<Row> rows = {
        {Which::Main, "Frame1", {}},          {Which::Main, "Command1", {}},
        {Which::Main, "Command2", {}},        {Which::Main, "Command3", {}},
        {Which::Main, "Command4", {}},        {Which::Main, "ObjectiveName", typed},
        {Which::Main, "Objective", typed},    {Which::Main, "Objectives", typed},
        {Which::All, "Frame1", {}},           {Which::All, "Command1", {}},
        {Which::All, "Command2", {}},         {Which::All, "Command3", {}},
        {Which::All, "ObjectiveName", typed}, {Which::All, "Objective", typed},
        {Which::All, "Objectives", typed},    {Which::All, "whichDay", "28"},
        {Which::All, "whichYear", "2029"},
    };
    for (const QString &month : months)
        rows.append({Which::All, "whichMonth", month});

    for (const qreal scale : {1.0, 1.5, 2.0}) {
        for (const Row &row : rows) {
            const QString label =
                QStringLiteral("%1 %2 %3 %4")
                    .arg(scale)
                    .arg(row.which == Which::Main ? QStringLiteral("main") : QStringLiteral("all"),
                         QLatin1String(row.name), row.text);
            QTest::newRow(qPrintable(label)) << row.which << row.name << row.text << scale;
        }
    }
}

// The text's ink inside the control is as wide and as tall as the same text
// drawn with nothing around it (one device pixel either way for antialiasing).
void TextFitTest::shownWhole()
{
    QFETCH(Which, which);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(qreal, scale);
    const auto window = makeWindow(which);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QWidget *widget = control<QWidget>(window.get(), name.toLatin1());
    const QString shown = showText(widget, text);
    // The list's caret frames the entry in dotted black: that is not the text's ink.
    if (qobject_cast<ObjectiveList *>(widget))
        widget->clearFocus();

    const QRect ink = inkBounds(renderedAt(widget, scale), toDevice(textArea(widget), scale));
    const QSize whole = freeInk(widget->font(), shown, scale);
    QVERIFY2(!ink.isEmpty(), "no text to be seen");
    QVERIFY2(qAbs(ink.width() - whole.width()) <= 1 && qAbs(ink.height() - whole.height()) <= 1,
             qPrintable(QStringLiteral("%1 shows %2 x %3 device pixels of its %4 x %5")
                            .arg(shown)
                            .arg(ink.width())
                            .arg(ink.height())
                            .arg(whole.width())
                            .arg(whole.height())));
}

void TextFitTest::monthFitsItsEditField_data()
{
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::addColumn<QString>("month");
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        for (const QString &month : months) {
            const char *side = direction == Qt::LeftToRight ? "left to right" : "right to left";
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(side), month)))
                << direction << month;
        }
    }
}

// The style gives the closed drop-down's text the room of every entry, with the
// arrow whole beside it on the trailing side.
void TextFitTest::monthFitsItsEditField()
{
    QFETCH(Qt::LayoutDirection, direction);
    QFETCH(QString, month);
    frmAll window;
    auto *box = control<QComboBox>(&window, "whichMonth");
    box->setLayoutDirection(direction);
    box->setCurrentIndex(box->findText(month));

    const QRect field = comboPart(box, QStyle::SC_ComboBoxEditField);
    const QRect arrow = comboPart(box, QStyle::SC_ComboBoxArrow);
    // Qt's styles draw the label one pixel inside the edit field on either side.
    const int room = field.width() - 2;
    const int needed = box->fontMetrics().horizontalAdvance(month);
    QVERIFY2(room >= needed, qPrintable(QStringLiteral("%1 pixels for %2").arg(room).arg(needed)));
    QVERIFY(box->rect().contains(field));
    QVERIFY(box->rect().contains(arrow));
    QVERIFY(!field.intersects(arrow));
    QVERIFY(arrow.width() >= 8);
    if (direction == Qt::LeftToRight)
        QVERIFY(arrow.left() > field.right());
    else
        QVERIFY(arrow.right() < field.left());
}

QTEST_MAIN(TextFitTest)
#include "tst_text_fit.moc"
