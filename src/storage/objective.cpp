#include "storage/objective.h"

#include "platform/code_page.h"
#include "storage/schedule_file.h"

QString ObjectiveText::text() const
{
    if (!isStored())
        return decoded;
    return decodeLineBreaks(fromCodePage(QByteArrayView(file).sliced(offset, size)));
}

bool operator==(const ObjectiveText &a, const ObjectiveText &b)
{
    const std::optional<QByteArrayView> storedA = a.storedBytes(), storedB = b.storedBytes();
    // The same stored bytes are the same text; different bytes may still
    // decode to it (an 8-bit text and its UTF-8 form).
    if (storedA && storedB
        && (storedA->data() == storedB->data() ? storedA->size() == storedB->size() : *storedA == *storedB))
        return true;
    if (!storedA && !storedB && a.decoded.size() != b.decoded.size())
        return false;
    return a.text() == b.text();
}
