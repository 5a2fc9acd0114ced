/*
 * Keeps the active language code and one translator as process-wide state; gettext hands each text
 * back unchanged, and Qt's own requests reach it through the translator.
 */
#include "Catalog.h"

#include <QCoreApplication>
#include <QPointer>

// Placeholder until the MO catalogs land: every text shows as written.
namespace {
QString GActiveCode;
QPointer<TCatalogTranslator> GTranslator;
} // namespace

void UseLanguage(const QString& aCode)
{
    const bool changed = aCode != GActiveCode;
    GActiveCode = aCode;
    // A repeated code causes no LanguageChange round; GTranslator turns null once the translator
    // is destroyed, so no dead object is reinstalled.
    if (changed && GTranslator && QCoreApplication::instance()) {
        QCoreApplication::removeTranslator(GTranslator);
        QCoreApplication::installTranslator(GTranslator);
    }
}

QString CurrentLanguage()
{
    return GActiveCode;
}

QString gettext(const QString& aText)
{
    return aText;
}

QString TCatalogTranslator::translate(const char*, const char* aSourceText, const char*, int) const
{
    return aSourceText ? gettext(QString::fromUtf8(aSourceText)) : QString();
}

void InstallCatalogTranslator(TCatalogTranslator* aTranslator)
{
    GTranslator = aTranslator;
    QCoreApplication::installTranslator(aTranslator);
}
