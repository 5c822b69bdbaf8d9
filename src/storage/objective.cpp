#include "storage/objective.h"

#include "platform/code_page.h"
#include "storage/schedule_file.h"

QString ObjectiveText::text() const
{
    if (!isStored())
        return decoded;
    return decodeLineBreaks(fromCodePage(QByteArrayView(file).sliced(offset, size)), rule);
}

bool operator==(const ObjectiveText &a, const ObjectiveText &b)
{
    const std::optional<QByteArrayView> storedA = a.storedBytes(), storedB = b.storedBytes();
    // The same stored bytes are the same text; different bytes may still
    // decode to it (an 8-bit text and its UTF-8 form).
    if (storedA && storedB && a.rule == b.rule) {
        if (storedA->data() == storedB->data() ? storedA->size() == storedB->size() : *storedA == *storedB)
            return true;
        // Different UTF-8 bytes by the same rule are different texts.
        if (isUtf8Text(*storedA) && isUtf8Text(*storedB))
            return false;
    }
    if (!storedA && !storedB && a.decoded.size() != b.decoded.size())
        return false;
    return a.text() == b.text();
}
