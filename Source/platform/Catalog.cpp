#include "Catalog.h"

// Placeholder until the MO catalogs land: every text shows as written.
void UseLanguage(const QString&) {}

QString gettext(const QString& aText)
{
    return aText;
}
