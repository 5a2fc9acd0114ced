/*
 * Reads an integer in one pass from left to right: blanks, sign, base prefix, then digits up to
 * the end. A failure at any step gives no value, which StrToIntDef turns into the caller's
 * default.
 */
#include "platform/text/IntegerText.h"

int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

std::optional<qint32> TryStrToInt(const QString& aText)
{
    qsizetype i = 0;
    const qsizetype n = aText.size();
    while (i < n && aText[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (aText[i] == u'+' || aText[i] == u'-')) {
        negative = aText[i] == u'-';
        ++i;
    }
    if (i >= n)
        return std::nullopt;

    bool hex = false;
    if (aText[i] == u'$' || aText[i] == u'x' || aText[i] == u'X') {
        hex = true;
        ++i;
    } else if (aText[i] == u'0' && i + 1 < n && (aText[i + 1] == u'x' || aText[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }

    // A prefix alone, such as "$" or "0x", is no number.
    if (i >= n)
        return std::nullopt;

    if (hex) {
        quint64 value = 0;
        for (; i < n; ++i) {
            const int d = HexDigitValue(aText[i]);
            if (d < 0)
                return std::nullopt;
            value = value * 16 + quint64(d);
            // Tested after each digit, so the 64-bit value cannot overflow however long the text
            // is.
            if (value > 0xFFFFFFFFull)
                return std::nullopt;
        }
        // Hex digits fill all 32 bits: "$FFFFFFFF" gives -1 and "-$FFFFFFFF" gives 1.
        qint32 result = qint32(quint32(value));
        // Negating INT_MIN wraps, as two's complement arithmetic does.
        return negative ? qint32(0u - quint32(result)) : result;
    }

    qint64 value = 0;
    for (; i < n; ++i) {
        const char16_t u = aText[i].unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        value = value * 10 + (u - u'0');
        // The bound is one above the largest qint32 so that "-2147483648" gets through; without
        // the minus sign the check below refuses it.
        if (value > 2147483648ll)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 2147483647ll)
        return std::nullopt;
    return qint32(value);
}

qint32 StrToIntDef(const QString& aText, qint32 aDefault)
{
    return TryStrToInt(aText).value_or(aDefault);
}
