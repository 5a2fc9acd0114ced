#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QAction;

// The texts with an access key each ('&' before a letter) that no other of
// them has: the first letter of a word where one is free, else any free
// letter or digit, else none. A '&' of a text itself is doubled; access keys
// already in the texts are dropped first.
QStringList WithMnemonics(const QStringList& aTexts);
// The text without its access key mark.
QString WithoutMnemonic(const QString& aText);
// Gives the visible entries of aActions access keys, and those of each
// entry's menu, level by level: menus are translated at run time, so the
// keys follow the language.
void AssignMnemonics(const QList<QAction*>& aActions);
