/*
 * Folds and compares text over the ASCII letters alone, so the result does not depend on the
 * locale and a letter such as "é" equals only itself.
 */
#include "platform/text/AsciiText.h"

#include <algorithm>

namespace {

char16_t AsciiUpperChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

} // namespace

QString AsciiUpper(const QString& aText)
{
    QString result = aText;
    for (QChar& c : result)
        c = QChar(AsciiUpperChar(c.unicode()));
    return result;
}

bool SameTextAscii(QStringView a, QStringView b)
{
    return a.size() == b.size() && CompareTextAscii(a, b) == 0;
}

// Orders by upper-cased UTF-16 units, so "_" (95) sorts after "a", which counts as 65. When one
// text begins the other, the shorter comes first.
int CompareTextAscii(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t* const p = a.utf16();
    const char16_t* const q = b.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        // Mostly the same character: folded only where they differ.
        if (p[i] == q[i])
            continue;
        const char16_t x = AsciiUpperChar(p[i]);
        const char16_t y = AsciiUpperChar(q[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}
