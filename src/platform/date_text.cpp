#include "platform/date_text.h"
#include "platform/date_text_testing.h"

#include <QList>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

// How we write dates
// ------------------
// The date follows the locale's short date form: its order of day, month and
// year, its separators and its padding of day and month, but the year always
// has four digits. The time follows the locale's short time form with seconds
// after the minutes. Everything is written with ASCII digits, also where the
// locale has digits of its own (Arabic, Persian, Bengali ...), so that a short
// hand-written tokenizer reads it back quickly. Other simplifications:
// - month names (the C locale's "d MMM yyyy") become the month number;
// - literal text that holds letters (Bulgarian " 'г'.", Canadian French
//   "HH 'h' mm", CLDR's day-period letter 'B' that Qt 6.4 copies unchanged)
//   is left out, or replaced by "/" between date fields, by ":" between time
//   fields and by a blank next to the AM/PM text;
// - right-to-left marks in the separators are left out;
// - the C locale writes the US order, month first: "3/4/2026 17:30:00".
//
// How we read them
// ----------------
// Three numbers with date separators between them, in the locale's order,
// optionally followed by a blank and a time of day: hours, minutes, optional
// seconds, 12-hour with an AM/PM text (the locale's own or the English one,
// any letter case, before or after the numbers) or 24-hour. Separators may be
// the locale's own or "/", "-", "." in a date and ":", "." in a time. Two
// exceptions to the locale's order, both decided by where the long year is:
// "3/4/2026" under a year-first locale is the US form (month, day, year), and
// "2026-03-04" under a year-last locale is year, month, day. A year of one or
// two digits means 2000 to 2029 or 1930 to 1999.
//
// The form a locale writes can be kept as a short text (dateFormRecord) and
// read back (RecordedDateForm), so that dates written under one locale read
// the same under any other.

namespace {

enum class Field { Day, Month, Year };

struct DateForm {
    std::array<Field, 3> order{Field::Month, Field::Day, Field::Year};
    bool padDay = false;
    bool padMonth = false;
    std::array<QString, 2> separators{QStringLiteral("/"), QStringLiteral("/")};
    QString suffix;  // punctuation after the last field, as in Korean "yy. M. d."
};

enum class MarkerPlace { None, Before, After };

struct TimeForm {
    bool twelveHour = false;
    bool padHour = true;
    bool padMinute = true;
    bool padSecond = true;
    QString hourMinute = QStringLiteral(":");
    QString minuteSecond = QStringLiteral(":");
    MarkerPlace marker = MarkerPlace::None;
    QString markerGap;  // between the AM/PM text and the nearest number
    QString am;
    QString pm;
};

struct MarkerText {
    QString text;
    bool pm = false;
};

// Everything derived once per locale, for writing and for reading.
struct Forms {
    DateForm date;
    TimeForm time;
    QList<QString> dateSeparators;  // trimmed of blanks
    QString dateSuffix;             // trimmed of blanks
    QList<QString> timeSeparators;  // trimmed of blanks
    QList<MarkerText> markers;      // longest first
    QString markerStarts;           // first letters of the markers, in every case
    bool quickRead = false;         // the texts writeText gives are read the quick way (see CanonicalReader)
};

bool quickReadAgrees(const Forms &forms);

bool isBidiMark(QChar c)
{
    return c == QChar(0x200E) || c == QChar(0x200F) || c == QChar(0x061C);
}

bool isBlankOrMark(QChar c)
{
    return c.isSpace() || isBidiMark(c);
}

// A separator without the blanks and direction marks at its ends.
QStringView core(QStringView text)
{
    while (!text.isEmpty() && isBlankOrMark(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlankOrMark(text.back()))
        text.chop(1);
    return text;
}

// ---- The locale's format strings ----

struct PatternItem {
    QChar field;  // null for literal text
    int count = 0;
    QString literal;
};

void appendLiteral(QList<PatternItem> &items, QStringView text)
{
    if (items.isEmpty() || !items.back().field.isNull())
        items.append(PatternItem{});
    items.back().literal += text;
}

// Splits a Qt date or time format into fields and literal text. Quoted text
// is literal; two quotes stand for one. "AP", "ap", "A" and "a" are one
// AM/PM field, recorded as 'A' (upper case) or 'a' (lower case).
QList<PatternItem> splitPattern(QStringView format, QStringView fieldLetters)
{
    QList<PatternItem> items;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            ++i;
            QString quoted;
            while (i < format.size()) {
                if (format.at(i) == u'\'') {
                    if (i + 1 < format.size() && format.at(i + 1) == u'\'') {
                        quoted += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                quoted += format.at(i++);
            }
            appendLiteral(items, quoted.isEmpty() ? QStringView(u"'") : QStringView(quoted));
            continue;
        }
        if (!fieldLetters.contains(c)) {
            appendLiteral(items, format.sliced(i, 1));
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        if (c == u'A' || c == u'a') {
            if (end < format.size() && (format.at(end) == u'P' || format.at(end) == u'p'))
                ++end;
        } else {
            while (end < format.size() && format.at(end) == c)
                ++end;
        }
        items.append(PatternItem{c, int(end - i), {}});
        i = end;
    }
    return items;
}

qsizetype findField(const QList<PatternItem> &items, QStringView letters)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items.at(i).field.isNull() && letters.contains(items.at(i).field))
            return i;
    }
    return -1;
}

// The literal text between two items (exclusive).
QString literalBetween(const QList<PatternItem> &items, qsizetype from, qsizetype to)
{
    QString text;
    for (qsizetype i = from + 1; i < to; ++i)
        text += items.at(i).literal;
    return text;
}

QString withoutBidiMarks(QString text)
{
    text.removeIf([](QChar c) { return isBidiMark(c); });
    return text;
}

bool hasLetterOrDigit(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// A separator between two numbers: the locale's own if it is punctuation or
// blanks, otherwise `fallback`.
QString separatorOr(const QString &literal, const QString &fallback)
{
    const QString text = withoutBidiMarks(literal);
    return text.isEmpty() || hasLetterOrDigit(text) ? fallback : text;
}

// The date form of a Qt date format; nullopt when it does not hold exactly
// one day number, one month and one year.
std::optional<DateForm> dateFormFromPattern(QStringView format)
{
    DateForm form;
    const QList<PatternItem> items = splitPattern(format, u"dMy");
    std::array<qsizetype, 3> at{};
    int found = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).field.isNull())
            continue;
        if (found == 3)
            return std::nullopt;
        at[found++] = i;
    }
    if (found != 3)
        return std::nullopt;
    bool seen[3] = {false, false, false};
    for (int k = 0; k < 3; ++k) {
        const PatternItem &item = items.at(at[k]);
        Field field = Field::Year;
        if (item.field == u'd') {
            if (item.count > 2)  // a weekday name, not a day number
                return std::nullopt;
            field = Field::Day;
            form.padDay = item.count == 2;
        } else if (item.field == u'M') {
            field = Field::Month;
            form.padMonth = item.count == 2;  // a month name is written as its number
        }
        if (seen[int(field)])
            return std::nullopt;
        seen[int(field)] = true;
        form.order[k] = field;
    }
    const QString slash = QStringLiteral("/");
    form.separators[0] = separatorOr(literalBetween(items, at[0], at[1]), slash);
    form.separators[1] = separatorOr(literalBetween(items, at[1], at[2]), slash);
    const QString suffix = withoutBidiMarks(literalBetween(items, at[2], items.size()));
    if (!core(suffix).isEmpty() && !hasLetterOrDigit(suffix))
        form.suffix = suffix;
    return form;
}

// The locale's short date form; month first with "/" (the US form) where it
// cannot be followed, and for the C locale.
DateForm deriveDateForm(const QLocale &locale)
{
    if (locale.language() == QLocale::C)
        return DateForm{};
    return dateFormFromPattern(locale.dateFormat(QLocale::ShortFormat)).value_or(DateForm{});
}

// The time form of a Qt time format, with `amText` and `pmText` as its AM/PM texts.
TimeForm deriveTimeForm(QStringView format, const QString &amText, const QString &pmText)
{
    TimeForm form;  // 24-hour "HH:mm:ss" unless the form can be followed
    const QList<PatternItem> items = splitPattern(format, u"hHmsAazt");
    const qsizetype hour = findField(items, u"hH");
    const qsizetype minute = findField(items, u"m");
    if (hour < 0 || minute < hour)
        return form;
    const qsizetype second = findField(items, u"s");
    const qsizetype marker = findField(items, u"Aa");
    const QString colon = QStringLiteral(":");

    form.padHour = items.at(hour).count >= 2;
    form.padMinute = items.at(minute).count >= 2;
    form.hourMinute = separatorOr(literalBetween(items, hour, minute), colon);
    qsizetype lastNumber = minute;
    if (second > minute) {
        form.minuteSecond = separatorOr(literalBetween(items, minute, second), colon);
        form.padSecond = items.at(second).count >= 2;
        lastNumber = second;
    } else {
        form.minuteSecond = form.hourMinute;
    }
    // Qt's 'h' counts 1 to 12 only with an AM/PM field; 'H' always 0 to 23.
    form.twelveHour = marker >= 0 && items.at(hour).field == u'h';
    if (!form.twelveHour)
        return form;
    const bool before = marker < hour;
    form.marker = before ? MarkerPlace::Before : MarkerPlace::After;
    const QString gap = withoutBidiMarks(before ? literalBetween(items, marker, hour)
                                                : literalBetween(items, lastNumber, marker));
    form.markerGap = hasLetterOrDigit(gap) ? QStringLiteral(" ") : gap;
    const bool upper = items.at(marker).field == u'A';
    form.am = upper ? amText.toUpper() : amText.toLower();
    form.pm = upper ? pmText.toUpper() : pmText.toLower();
    return form;
}

void addOnce(QList<QString> &list, QStringView text)
{
    if (!list.contains(text))
        list.append(text.toString());
}

// The forms for writing and reading, from the date and time forms and the
// AM/PM texts they came from.
Forms deriveForms(const DateForm &date, const TimeForm &time, const QString &amText, const QString &pmText)
{
    Forms forms;
    forms.date = date;
    forms.time = time;

    for (const QString &separator : forms.date.separators)
        addOnce(forms.dateSeparators, core(separator));
    for (const char16_t *common : {u"/", u"-", u"."})
        addOnce(forms.dateSeparators, common);
    forms.dateSuffix = core(forms.date.suffix).toString();
    addOnce(forms.timeSeparators, core(forms.time.hourMinute));
    addOnce(forms.timeSeparators, core(forms.time.minuteSecond));
    for (const char16_t *common : {u":", u"."})
        addOnce(forms.timeSeparators, common);

    // The texts as written (upper or lower case can change a text's length), the
    // locale's own, and the English ones.
    const MarkerText candidates[] = {
        {forms.time.am, false}, {forms.time.pm, true},         {amText, false},
        {pmText, true},         {QStringLiteral("AM"), false}, {QStringLiteral("PM"), true}};
    for (const MarkerText &candidate : candidates) {
        const bool known = std::any_of(forms.markers.begin(), forms.markers.end(), [&](const MarkerText &m) {
            return m.text.compare(candidate.text, Qt::CaseInsensitive) == 0;
        });
        if (candidate.text.isEmpty() || known || candidate.text.front().isDigit())
            continue;
        forms.markers.append(candidate);
        const QChar first = candidate.text.front();
        for (const QChar variant : {first, first.toLower(), first.toUpper(), first.toCaseFolded()}) {
            if (!forms.markerStarts.contains(variant))
                forms.markerStarts += variant;
        }
    }
    std::stable_sort(forms.markers.begin(), forms.markers.end(),
                     [](const MarkerText &a, const MarkerText &b) { return a.text.size() > b.text.size(); });
    forms.quickRead = quickReadAgrees(forms);
    return forms;
}

// A small per-thread cache: deriving the forms reads and splits the locale's
// format strings, far too slow to repeat for each of thousands of dates.
// QLocale's equality is cheap and tells the system locale from named ones.
using FormsCache = std::vector<std::pair<QLocale, std::unique_ptr<const Forms>>>;

FormsCache &formsCache()
{
    thread_local FormsCache cache;
    return cache;
}

const Forms &formsFor(const QLocale &locale)
{
    FormsCache &cache = formsCache();
    for (const auto &entry : cache) {
        if (entry.first == locale)
            return *entry.second;
    }
    constexpr std::size_t capacity = 16;
    if (cache.size() == capacity)
        cache.erase(cache.begin());
    const QString am = locale.amText(), pm = locale.pmText();
    const TimeForm time = deriveTimeForm(locale.timeFormat(QLocale::ShortFormat), am, pm);
    cache.emplace_back(locale,
                       std::make_unique<const Forms>(deriveForms(deriveDateForm(locale), time, am, pm)));
    return *cache.back().second;
}

QString writeText(const LocalDateTime &value, const Forms &forms);
std::optional<LocalDateTime> parseText(QStringView text, const Forms &forms);
std::optional<LocalDateTime> parseTextInFull(QStringView text, const Forms &forms);

// ---- The recorded form ----
// A file keeps the form its dates were written in as one text: the date
// pattern, the time pattern and, for a 12-hour form, the AM and PM texts,
// joined by "|", in the letters of Qt's date formats ("M/d/yyyy|h:mm:ss AP|AM|PM",
// "dd.MM.yyyy|HH:mm:ss"). Literal text that holds a quote or a "|" is quoted.

void appendLiteralText(QString &out, QStringView text)
{
    if (!text.contains(u'\'') && !text.contains(u'|')) {
        out += text;
        return;
    }
    out += u'\'';
    for (const QChar c : text) {
        if (c == u'\'')
            out += u'\'';
        out += c;
    }
    out += u'\'';
}

QString datePattern(const DateForm &form)
{
    QString out;
    for (int k = 0; k < 3; ++k) {
        if (k > 0)
            appendLiteralText(out, form.separators[k - 1]);
        switch (form.order[k]) {
        case Field::Day: out += form.padDay ? u"dd" : u"d"; break;
        case Field::Month: out += form.padMonth ? u"MM" : u"M"; break;
        case Field::Year: out += u"yyyy"; break;
        }
    }
    appendLiteralText(out, form.suffix);
    return out;
}

QString timePattern(const TimeForm &form)
{
    const bool lower = form.am == form.am.toLower() && form.pm == form.pm.toLower();
    const QString marker = lower ? QStringLiteral("ap") : QStringLiteral("AP");
    QString out;
    if (form.twelveHour && form.marker == MarkerPlace::Before) {
        out += marker;
        appendLiteralText(out, form.markerGap);
    }
    const QChar hour = form.twelveHour ? u'h' : u'H';
    out += form.padHour ? QString(2, hour) : QString(hour);
    appendLiteralText(out, form.hourMinute);
    out += form.padMinute ? u"mm" : u"m";
    appendLiteralText(out, form.minuteSecond);
    out += form.padSecond ? u"ss" : u"s";
    if (form.twelveHour && form.marker == MarkerPlace::After) {
        appendLiteralText(out, form.markerGap);
        out += marker;
    }
    return out;
}

QString recordOf(const Forms &forms)
{
    QString out = datePattern(forms.date) + u'|' + timePattern(forms.time);
    if (forms.time.twelveHour) {
        out += u'|';
        appendLiteralText(out, forms.time.am);
        out += u'|';
        appendLiteralText(out, forms.time.pm);
    }
    return out;
}

// The parts of a record between the "|" outside quotes.
QList<QStringView> recordParts(QStringView record)
{
    QList<QStringView> parts;
    bool quoted = false;
    qsizetype from = 0;
    for (qsizetype i = 0; i < record.size(); ++i) {
        if (record.at(i) == u'\'')
            quoted = !quoted;
        else if (record.at(i) == u'|' && !quoted) {
            parts.append(record.sliced(from, i - from));
            from = i + 1;
        }
    }
    parts.append(record.sliced(from));
    return parts;
}

// A quoted or plain literal text, as the record holds the AM/PM texts.
QString literalText(QStringView part)
{
    QString text;
    for (const PatternItem &item : splitPattern(part, u""))
        text += item.literal;
    return text;
}

// The texts of every kind the forms write: the longest, before and after
// noon, the shortest, the first year, the hours either side of midnight and
// noon, a double-digit day and month, and a date alone.
constexpr std::array<std::array<int, 6>, 8> formSamples = {{{9999, 12, 28, 23, 59, 59},
                                                            {9999, 12, 28, 10, 59, 59},
                                                            {2031, 1, 2, 1, 5, 1},
                                                            {2031, 1, 2, 13, 5, 1},
                                                            {100, 1, 2, 0, 0, 1},
                                                            {2031, 1, 2, 12, 0, 1},
                                                            {2031, 11, 20, 11, 45, 10},
                                                            {100, 1, 2, 0, 0, 0}}};

// Whether `check` holds for each sample moment.
template <typename Check>
bool holdsForSamples(Check check)
{
    return std::all_of(formSamples.begin(), formSamples.end(), [&](const std::array<int, 6> &s) {
        return check(LocalDateTime(QDate(s[0], s[1], s[2]), QTime(s[3], s[4], s[5])));
    });
}

// Whether the texts the forms write read back: false for a record whose
// separators make the texts too long, or hide where the numbers end.
bool readsBack(const Forms &forms)
{
    return holdsForSamples([&](const LocalDateTime &sample) {
        return parseTextInFull(writeText(sample, forms), forms) == sample;
    });
}

// Whether a literal text of a form holds a digit, which a reader would take
// for part of a number (no locale writes one in a separator or an AM/PM text).
bool holdsDigit(const Forms &forms)
{
    const auto digitIn = [](QStringView text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    };
    return digitIn(forms.date.separators[0]) || digitIn(forms.date.separators[1])
           || digitIn(forms.date.suffix) || digitIn(forms.time.hourMinute) || digitIn(forms.time.minuteSecond)
           || digitIn(forms.time.markerGap) || digitIn(forms.time.am) || digitIn(forms.time.pm);
}

// The forms of a record; nullopt unless the record is exactly what recordOf
// writes for them, so that a damaged record is never half followed.
std::optional<Forms> formsOfRecord(QStringView record)
{
    const QList<QStringView> parts = recordParts(record);
    if (parts.size() != 2 && parts.size() != 4)
        return std::nullopt;
    const std::optional<DateForm> date = dateFormFromPattern(parts[0]);
    if (!date)
        return std::nullopt;
    const QString am = parts.size() == 4 ? literalText(parts[2]) : QString();
    const QString pm = parts.size() == 4 ? literalText(parts[3]) : QString();
    const TimeForm time = deriveTimeForm(parts[1], am, pm);
    if (time.twelveHour && (time.am.isEmpty() || time.pm.isEmpty() || time.am == time.pm))
        return std::nullopt;
    Forms forms = deriveForms(*date, time, am, pm);
    if (holdsDigit(forms) || recordOf(forms) != record || !readsBack(forms))
        return std::nullopt;
    return forms;
}

// ---- Writing ----

// The text is put together in a buffer on the stack and copied into a QString once.
using TextBuffer = QVarLengthArray<QChar, 64>;

void append(TextBuffer &out, QStringView text)
{
    out.append(text.data(), text.size());
}

void appendNumber(TextBuffer &out, int value, int minDigits)
{
    if (value < 0) {
        out.append(u'-');
        value = -value;
    }
    char16_t digits[12];
    int count = 0;
    do {
        digits[count++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = count; i < minDigits; ++i)
        out.append(u'0');
    while (count > 0)
        out.append(digits[--count]);
}

void appendDate(TextBuffer &out, const DateForm &form, QDate date)
{
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    for (int k = 0; k < 3; ++k) {
        if (k > 0)
            append(out, form.separators[k - 1]);
        switch (form.order[k]) {
        case Field::Day: appendNumber(out, day, form.padDay ? 2 : 1); break;
        case Field::Month: appendNumber(out, month, form.padMonth ? 2 : 1); break;
        case Field::Year: appendNumber(out, year, 4); break;
        }
    }
    append(out, form.suffix);
}

void appendTime(TextBuffer &out, const TimeForm &form, QTime time)
{
    const QString &marker = time.hour() < 12 ? form.am : form.pm;
    if (form.marker == MarkerPlace::Before) {
        append(out, marker);
        append(out, form.markerGap);
    }
    int hour = time.hour();
    if (form.twelveHour)
        hour = hour % 12 == 0 ? 12 : hour % 12;
    appendNumber(out, hour, form.padHour ? 2 : 1);
    append(out, form.hourMinute);
    appendNumber(out, time.minute(), form.padMinute ? 2 : 1);
    append(out, form.minuteSecond);
    appendNumber(out, time.second(), form.padSecond ? 2 : 1);
    if (form.marker == MarkerPlace::After) {
        append(out, form.markerGap);
        append(out, marker);
    }
}

// ---- Reading ----

struct Token {
    enum Kind { Number, Marker, Separator } kind;
    int value;  // a number's value; 1 for a PM marker
    int digits;
    qsizetype start;
    qsizetype length;
};

// No text that we write comes near these; longer input is refused at once.
constexpr qsizetype maxTextLength = 128;
constexpr int maxTokens = 16;
constexpr int maxNumberDigits = 4;

struct Tokens {
    std::array<Token, maxTokens> items;  // only the first `count` are set
    int count = 0;
};

int digitValue(QChar c)
{
    const char16_t code = c.unicode();
    if (code < 0x80)
        return code >= u'0' && code <= u'9' ? code - u'0' : -1;
    return c.isDigit() ? c.digitValue() : -1;
}

const MarkerText *markerAt(QStringView rest, const Forms &forms)
{
    const QChar first = rest.front();
    const char16_t code = first.unicode();
    const bool asciiLetter = (code | 0x20) >= u'a' && (code | 0x20) <= u'z';
    if (code < 0x80 && !asciiLetter)
        return nullptr;  // the common case: a separator
    if (!std::any_of(forms.markerStarts.begin(), forms.markerStarts.end(),
                     [&](QChar c) { return c == first; }))
        return nullptr;
    for (const MarkerText &marker : forms.markers) {
        if (rest.startsWith(marker.text, Qt::CaseInsensitive))
            return &marker;
    }
    return nullptr;
}

// Splits the text into numbers, AM/PM texts and the separators between them.
bool tokenize(QStringView text, const Forms &forms, Tokens &out)
{
    qsizetype i = 0;
    while (i < text.size()) {
        const int first = digitValue(text.at(i));
        const MarkerText *marker = first < 0 ? markerAt(text.sliced(i), forms) : nullptr;
        const bool extendsSeparator =
            first < 0 && !marker && out.count > 0 && out.items[out.count - 1].kind == Token::Separator;
        if (extendsSeparator) {
            ++out.items[out.count - 1].length;
            ++i;
            continue;
        }
        if (out.count == maxTokens)
            return false;
        Token &token = out.items[out.count++];
        token = Token{Token::Separator, 0, 0, i, 0};
        if (marker) {
            token.kind = Token::Marker;
            token.value = marker->pm ? 1 : 0;
            i += marker->text.size();
        } else if (first >= 0) {
            int value = 0, digits = 0;
            for (int digit = first; digit >= 0; digit = i < text.size() ? digitValue(text.at(i)) : -1) {
                if (++digits > maxNumberDigits)
                    return false;
                value = value * 10 + digit;
                ++i;
            }
            token.kind = Token::Number;
            token.value = value;
            token.digits = digits;
        } else {
            ++i;
        }
        token.length = i - token.start;
    }
    return true;
}

class Cursor {
public:
    Cursor(QStringView source, const Tokens &read) : text(source), tokens(read) {}

    const Token *take(Token::Kind kind) { return nextIs(kind) ? &tokens.items[index++] : nullptr; }
    bool nextIs(Token::Kind kind, int ahead = 0) const
    {
        return index + ahead < tokens.count && tokens.items[index + ahead].kind == kind;
    }
    bool atEnd() const { return index == tokens.count; }
    QStringView textOf(const Token &token) const { return text.sliced(token.start, token.length); }

private:
    QStringView text;
    const Tokens &tokens;
    int index = 0;
};

bool isOneOf(QStringView text, const QList<QString> &list)
{
    return std::any_of(list.begin(), list.end(), [&](const QString &item) { return item == text; });
}

bool hasBlank(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// Years of one or two digits: 0-29 are 2000-2029, 30-99 are 1930-1999.
int expandYear(int value, int digits)
{
    if (digits > 2)
        return value;
    return value < 30 ? 2000 + value : 1900 + value;
}

std::optional<QDate> makeDate(const Token &a, const Token &b, const Token &c, const DateForm &form)
{
    std::array<Field, 3> order = form.order;
    if (order[0] == Field::Year && a.digits <= 2 && c.digits > 2)
        order = {Field::Month, Field::Day, Field::Year};
    else if (order[2] == Field::Year && a.digits > 2 && c.digits <= 2)
        order = {Field::Year, Field::Month, Field::Day};

    const Token *parts[3] = {&a, &b, &c};
    int day = 0, month = 0, year = 0;
    for (int k = 0; k < 3; ++k) {
        const Token &part = *parts[k];
        switch (order[k]) {
        case Field::Day: day = part.digits <= 2 ? part.value : 0; break;
        case Field::Month: month = part.digits <= 2 ? part.value : 0; break;
        case Field::Year: year = expandYear(part.value, part.digits); break;
        }
    }
    if (year < 100 || year > 9999 || !QDate::isValid(year, month, day))
        return std::nullopt;
    return QDate(year, month, day);
}

std::optional<QTime> readTime(Cursor &cursor, const Forms &forms)
{
    int marker = -1;
    if (const Token *before = cursor.take(Token::Marker)) {
        marker = before->value;
        if (const Token *gap = cursor.take(Token::Separator); gap && !core(cursor.textOf(*gap)).isEmpty())
            return std::nullopt;
    }
    const Token *hour = cursor.take(Token::Number);
    const Token *colon1 = cursor.take(Token::Separator);
    const Token *minute = cursor.take(Token::Number);
    if (!hour || !colon1 || !minute || !isOneOf(core(cursor.textOf(*colon1)), forms.timeSeparators))
        return std::nullopt;
    const Token *second = nullptr;
    if (cursor.nextIs(Token::Separator) && cursor.nextIs(Token::Number, 1)) {
        const Token *colon2 = cursor.take(Token::Separator);
        if (!isOneOf(core(cursor.textOf(*colon2)), forms.timeSeparators))
            return std::nullopt;
        second = cursor.take(Token::Number);
    }
    if (const Token *gap = cursor.take(Token::Separator)) {
        if (!core(cursor.textOf(*gap)).isEmpty() || !cursor.nextIs(Token::Marker))
            return std::nullopt;
    }
    if (const Token *after = cursor.take(Token::Marker)) {
        if (marker >= 0)
            return std::nullopt;
        marker = after->value;
    }
    if (!cursor.atEnd() || hour->digits > 2 || minute->digits > 2 || (second && second->digits > 2))
        return std::nullopt;

    int h = hour->value;
    if (marker >= 0) {
        if (h < 1 || h > 12)
            return std::nullopt;
        h = h % 12 + (marker == 1 ? 12 : 0);
    }
    const int s = second ? second->value : 0;
    if (!QTime::isValid(h, minute->value, s))
        return std::nullopt;
    return QTime(h, minute->value, s);
}

std::optional<LocalDateTime> parseWith(QStringView text, const Forms &forms)
{
    Tokens tokens;
    if (!tokenize(text, forms, tokens))
        return std::nullopt;
    Cursor cursor(text, tokens);
    const Token *a = cursor.take(Token::Number);
    const Token *slash1 = cursor.take(Token::Separator);
    const Token *b = cursor.take(Token::Number);
    const Token *slash2 = cursor.take(Token::Separator);
    const Token *c = cursor.take(Token::Number);
    if (!a || !slash1 || !b || !slash2 || !c || !isOneOf(core(cursor.textOf(*slash1)), forms.dateSeparators)
        || !isOneOf(core(cursor.textOf(*slash2)), forms.dateSeparators))
        return std::nullopt;
    const std::optional<QDate> date = makeDate(*a, *b, *c, forms.date);
    if (!date)
        return std::nullopt;
    if (cursor.atEnd())
        return LocalDateTime(*date);

    // After the date: the locale's closing punctuation, if any, then a blank and the time.
    const Token *gap = cursor.take(Token::Separator);
    if (!gap)
        return std::nullopt;
    const QStringView gapText = cursor.textOf(*gap);
    const QStringView gapCore = core(gapText);
    if (!gapCore.isEmpty() && gapCore != forms.dateSuffix)
        return std::nullopt;
    if (cursor.atEnd())
        return LocalDateTime(*date);
    if (!hasBlank(gapText))
        return std::nullopt;
    const std::optional<QTime> time = readTime(cursor, forms);
    if (!time)
        return std::nullopt;
    return LocalDateTime(*date, *time);
}

// Decimal digits only, no sign; nullopt when empty or too long to be a date part.
std::optional<std::pair<int, int>> decimalNumber(QStringView text)
{
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        const int digit = digitValue(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return std::make_pair(value, int(text.size()));
}

QString writeText(const LocalDateTime &value, const Forms &forms)
{
    if (!value.isValid())
        return {};
    TextBuffer out;
    appendDate(out, forms.date, value.date);
    const QTime time = value.time;
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0) {
        out.append(u' ');
        appendTime(out, forms.time, time);
    }
    return QString(out.constData(), out.size());
}

// Reads the text writeText gives, and only that text, quickly: every field,
// separator and AM/PM text exactly where and as writeText puts it. A text it
// takes is one writeText wrote for the moment it gives, which parseWith reads
// as the same moment; any other text is left to parseWith.
class CanonicalReader {
public:
    CanonicalReader(QStringView source, const Forms &written) : text(source), forms(written) {}

    std::optional<LocalDateTime> read()
    {
        const std::optional<QDate> date = readDate();
        if (!date)
            return std::nullopt;
        if (at == text.size())
            return LocalDateTime(*date);
        if (!literal(u" "))
            return std::nullopt;
        const std::optional<QTime> time = readTime();
        // Midnight is written without its time.
        if (!time || at != text.size() || *time == QTime(0, 0))
            return std::nullopt;
        return LocalDateTime(*date, *time);
    }

private:
    bool literal(QStringView expected)
    {
        if (!text.sliced(at).startsWith(expected))
            return false;
        at += expected.size();
        return true;
    }

    // A number as appendNumber writes it with `minDigits`: no more leading
    // zeros than it adds; -1 where there is none.
    int number(int minDigits, int maxDigits)
    {
        int value = 0, digits = 0;
        while (at < text.size() && digits < maxDigits && text[at] >= u'0' && text[at] <= u'9') {
            value = value * 10 + (text[at].unicode() - u'0');
            ++digits;
            ++at;
        }
        if (digits == 0 || digits < minDigits || (at < text.size() && text[at] >= u'0' && text[at] <= u'9'))
            return -1;
        const bool padded = digits > 1 && text[at - digits] == u'0';
        if (padded && digits > minDigits)
            return -1;
        return value;
    }

    std::optional<QDate> readDate()
    {
        const DateForm &form = forms.date;
        int year = 0, month = 0, day = 0;
        for (int k = 0; k < 3; ++k) {
            if (k > 0 && !literal(form.separators[size_t(k - 1)]))
                return std::nullopt;
            switch (form.order[size_t(k)]) {
            case Field::Day: day = number(form.padDay ? 2 : 1, 2); break;
            case Field::Month: month = number(form.padMonth ? 2 : 1, 2); break;
            case Field::Year: year = number(4, 4); break;
            }
        }
        if (!literal(form.suffix) || year < 100 || !QDate::isValid(year, month, day))
            return std::nullopt;
        return QDate(year, month, day);
    }

    std::optional<QTime> readTime()
    {
        const TimeForm &form = forms.time;
        if (form.twelveHour && (form.am.isEmpty() || form.am == form.pm))
            return std::nullopt;
        int pm = -1;
        if (form.marker == MarkerPlace::Before && ((pm = marker()) < 0 || !literal(form.markerGap)))
            return std::nullopt;
        int hour = number(form.padHour ? 2 : 1, 2);
        if (!literal(form.hourMinute))
            return std::nullopt;
        const int minute = number(form.padMinute ? 2 : 1, 2);
        if (!literal(form.minuteSecond))
            return std::nullopt;
        const int second = number(form.padSecond ? 2 : 1, 2);
        if (form.marker == MarkerPlace::After && (!literal(form.markerGap) || (pm = marker()) < 0))
            return std::nullopt;
        if (form.twelveHour != (form.marker != MarkerPlace::None))
            return std::nullopt;
        if (form.twelveHour) {
            if (hour < 1 || hour > 12)
                return std::nullopt;
            hour = hour % 12 + (pm == 1 ? 12 : 0);
        }
        if (!QTime::isValid(hour, minute, second))
            return std::nullopt;
        return QTime(hour, minute, second);
    }

    // 0 for the AM text, 1 for the PM text, -1 for neither.
    int marker()
    {
        // The longer first, should one begin with the other.
        const bool pmFirst = forms.time.pm.size() > forms.time.am.size();
        for (const bool pm : {pmFirst, !pmFirst}) {
            if (literal(pm ? forms.time.pm : forms.time.am))
                return pm ? 1 : 0;
        }
        return -1;
    }

    QStringView text;
    const Forms &forms;
    qsizetype at = 0;
};

std::optional<LocalDateTime> parseTextInFull(QStringView text, const Forms &forms)
{
    text = text.trimmed();
    if (text.isEmpty() || text.size() > maxTextLength)
        return std::nullopt;
    return parseWith(text, forms);
}

std::optional<LocalDateTime> parseText(QStringView text, const Forms &forms)
{
    if (forms.quickRead) {
        if (std::optional<LocalDateTime> written = CanonicalReader(text.trimmed(), forms).read())
            return written;
    }
    return parseTextInFull(text, forms);
}

// Whether the quick reading gives what the full one gives for the texts of
// every kind the forms write; where not, every text is read in full.
bool quickReadAgrees(const Forms &forms)
{
    return holdsForSamples([&](const LocalDateTime &sample) {
        const QString text = writeText(sample, forms);
        return CanonicalReader(text, forms).read() == sample && parseTextInFull(text, forms) == sample;
    });
}

}  // namespace

void resetDateFormCache()
{
    formsCache().clear();
}

QString generalDateText(const LocalDateTime &value, const QLocale &locale)
{
    return writeText(value, formsFor(locale));
}

std::optional<LocalDateTime> parseGeneralDateText(QStringView text, const QLocale &locale)
{
    return parseText(text, formsFor(locale));
}

std::optional<LocalDateTime> parseGeneralDateTextInFull(QStringView text, const QLocale &locale)
{
    return parseTextInFull(text, formsFor(locale));
}

QString dateFormRecord(const QLocale &locale)
{
    return recordOf(formsFor(locale));
}

struct RecordedDateForm::Data {
    Forms forms;
};

std::optional<RecordedDateForm> RecordedDateForm::read(QStringView record)
{
    std::optional<Forms> forms = formsOfRecord(record);
    if (!forms)
        return std::nullopt;
    RecordedDateForm form;
    form.d = std::make_shared<const Data>(Data{std::move(*forms)});
    return form;
}

std::optional<LocalDateTime> RecordedDateForm::parse(QStringView text) const
{
    return parseText(text, d->forms);
}

QString RecordedDateForm::write(const LocalDateTime &value) const
{
    return writeText(value, d->forms);
}

std::optional<LocalDateTime> RecordedDateForm::parseWritten(QStringView text) const
{
    if (!d->forms.quickRead)
        return std::nullopt;
    return CanonicalReader(text, d->forms).read();
}

std::optional<QDate> dateFromParts(int month, QStringView dayText, QStringView yearText)
{
    const auto day = decimalNumber(dayText.trimmed());
    const auto year = decimalNumber(yearText.trimmed());
    if (!day || !year || month < 1 || month > 12)
        return std::nullopt;
    const int fullYear = expandYear(year->first, year->second);
    if (fullYear < 100 || fullYear > 9999 || !QDate::isValid(fullYear, month, day->first))
        return std::nullopt;
    return QDate(fullYear, month, day->first);
}
