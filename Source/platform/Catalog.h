#pragma once

#include <QString>

// The active language of the process and the look-up of its catalog.
void UseLanguage(const QString& aCode);
QString gettext(const QString& aText);
