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
    if (storedA && storedB) {
        // The same bytes are the same text by the same rule, and by either
        // rule where no two backslashes come before an n.
        if ((storedA->data() == storedB->data() ? storedA->size() == storedB->size() : *storedA == *storedB)
            && (a.rule == b.rule || readsAlikeByBothRules(*storedA)))
            return true;
        // Different UTF-8 bytes by the same rule are different texts.
        if (a.rule == b.rule && isUtf8Text(*storedA) && isUtf8Text(*storedB))
            return false;
    }
    if (!storedA && !storedB && a.decoded.size() != b.decoded.size())
        return false;
    return a.text() == b.text();
}
