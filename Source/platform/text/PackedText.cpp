/*
 * Copies short texts one after another into a shared block and returns strings that point into it;
 * empty and overlong texts become ordinary strings.
 */
#include "platform/text/PackedText.h"

#include <cstring>

QString TTextPacker::Pack(QStringView aText)
{
    const qsizetype length = aText.size();
    if (length == 0 || length > LongestPacked)
        return aText.toString();
    // Each text is followed by a zero, as every QString's characters are.
    if (!FBlock.d_ptr() || FBlock.freeSpaceAtEnd() < length + 1)
        FBlock = QString::DataPointer(QTypedArrayData<char16_t>::allocate(BlockChars));
    char16_t* at = FBlock.data() + FBlock.size;
    std::memcpy(at, aText.utf16(), size_t(length) * sizeof(char16_t));
    at[length] = u'\0';
    FBlock.size += length + 1;
    // The DataPointer built below takes over a reference without adding one.
    FBlock.d_ptr()->ref();
    return QString(QString::DataPointer(FBlock.d_ptr(), at, length));
}
