/*
 * Gives the entries of a menu access keys that are unique within their level. AssignMnemonics
 * collects the usable entries, WithMnemonics strips old marks and picks new keys, and the results
 * go back by index before each submenu is treated the same way. As old marks are stripped first,
 * it can be run again after the texts change.
 */
#include "gui/widgets/Mnemonics.h"

#include <QAction>
#include <QMenu>

QString WithoutMnemonic(const QString& aText)
{
    QString text;
    for (qsizetype i = 0; i < aText.size(); ++i) {
        // "&Save" gives "Save" and "A && B" gives "A & B"; a lone "&" at the very end stays.
        if (aText[i] == u'&' && i + 1 < aText.size())
            ++i;
        text += aText[i];
    }
    return text;
}

QStringList WithMnemonics(const QStringList& aTexts)
{
    QStringList texts;
    for (const QString& text : aTexts)
        texts.append(WithoutMnemonic(text));
    QList<qsizetype> keys(texts.size(), -1);
    QString used; // case-folded keys given so far
    const auto take = [&](qsizetype aText, bool aWordStart) {
        const QString& text = texts[aText];
        for (qsizetype i = 0; i < text.size(); ++i)
            if ((!aWordStart || i == 0 || text[i - 1].isSpace()) && text[i].isLetterOrNumber() &&
                !used.contains(text[i].toCaseFolded())) {
                keys[aText] = i;
                used += text[i].toCaseFolded();
                return;
            }
    };
    // Word starts first, for every text, then any letter for those still without.
    for (qsizetype t = 0; t < texts.size(); ++t)
        take(t, true);
    // For "Copy", "Cut" and "Undo" the first pass gives C and U to "Copy" and "Undo"; "Cut" now
    // finds both taken and gets T. In a single pass it would have taken the U from "Undo".
    for (qsizetype t = 0; t < texts.size(); ++t)
        if (keys[t] < 0)
            take(t, false);
    QStringList out;
    for (qsizetype t = 0; t < texts.size(); ++t) {
        QString marked;
        for (qsizetype i = 0; i < texts[t].size(); ++i) {
            if (i == keys[t])
                marked += u'&';
            marked += texts[t][i];
            if (texts[t][i] == u'&')
                marked += u'&';
        }
        out.append(marked);
    }
    return out;
}

void AssignMnemonics(const QList<QAction*>& aActions)
{
    QList<QAction*> entries;
    QStringList texts;
    for (QAction* action : aActions)
        if (!action->isSeparator() && action->isVisible() && !action->text().isEmpty()) {
            entries.append(action);
            texts.append(action->text());
        }
    const QStringList marked = WithMnemonics(texts);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        entries[i]->setText(marked[i]);
        // The submenu starts with no keys used, so it may repeat those of its parent.
        if (QMenu* menu = entries[i]->menu())
            AssignMnemonics(menu->actions());
    }
}
