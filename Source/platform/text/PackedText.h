#pragma once

#include <QString>
#include <QStringView>

// Hands out many short texts that share large blocks: each is a QString of
// its own, but they cost one allocation per block instead of one per text.
// A text keeps its block alive while it or any copy of it lives; a change
// to one copies it out first, as with any shared QString.
class TTextPacker
{
public:
    QString Pack(QStringView aText);

    // Texts longer than this get an allocation of their own.
    static constexpr qsizetype LongestPacked = 256;
    // Characters per block: small enough that a stray copy of one text
    // keeps little else alive.
    static constexpr qsizetype BlockChars = 4096;

private:
    QString::DataPointer FBlock;
};
