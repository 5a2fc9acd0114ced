/*
 * Looks up texts in the active language's catalog and lets that language change while the program
 * runs. One process-wide state, guarded by a mutex, holds the code, catalog, directory, warning
 * handler and translator. The first look-up starts it in the environment's language unless a
 * language was chosen before. Look-ups take a shared pointer under the lock and search the catalog
 * outside it. A switch loads the new catalog unlocked, swaps it in under the lock, then reports a
 * refused file; Qt's translator is reinstalled last.
 */
#include "platform/text/Catalog.h"

#include "platform/text/MoCatalog.h"
#include "platform/system/ProgramPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QPointer>

#include <cstdio>
#include <memory>

namespace {

void WriteWarningToStandardError(const QString& aText)
{
    std::fputs(aText.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

// Qt may ask for translations from any thread; the state is swapped under the
// lock and a catalog, once loaded, is never changed, only replaced.
struct TFacility
{
    // Guards all the fields below. It is not recursive, so code that holds it must not call
    // Switch, Warn or ActiveCatalog, which lock it themselves.
    QMutex Lock;
    bool Started = false;
    QString Code;
    std::shared_ptr<const TMoCatalog> Catalog;
    QString Directory;
    TCatalogWarningHandler Warn = WriteWarningToStandardError;
    // Not owned: the pointer turns null when the translator is destroyed, and UseLanguage then
    // skips the reinstall.
    QPointer<TCatalogTranslator> Translator;
};

TFacility& Facility()
{
    static TFacility facility;
    return facility;
}

bool IsPlainName(const QString& aName)
{
    // The code becomes one component of a path, so it must not climb or add levels: "de_DE.UTF-8"
    // passes, "../de" fails at the slash.
    if (aName.isEmpty() || aName == QLatin1String(".") || aName == QLatin1String(".."))
        return false;
    for (const QChar c : aName) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                           u == u'_' || u == u'-' || u == u'.' || u == u'@';
        if (!plain)
            return false;
    }
    return true;
}

QString CatalogFileIn(const QString& aDirectory, const QString& aCode)
{
    if (!IsPlainName(aCode))
        return QString();
    const QString full = aDirectory + u'/' + aCode + QStringLiteral("/LC_MESSAGES/default.mo");
    if (QFileInfo(full).isFile())
        return full;
    // "de_DE.UTF-8" falls back to "de"; a code of one or two characters has no second try. The
    // shortened name is checked again because "..x" is plain while ".." is not.
    const QString shortCode = aCode.left(2);
    if (shortCode == aCode || !IsPlainName(shortCode))
        return QString();
    const QString fallback = aDirectory + u'/' + shortCode + QStringLiteral("/LC_MESSAGES/default.mo");
    return QFileInfo(fallback).isFile() ? fallback : QString();
}

QString DirectoryOf(const TFacility& aFacility)
{
    return aFacility.Directory.isEmpty() ? ProgramCatalogDirectory() : aFacility.Directory;
}

// Loads the catalog for aCode; a refused file gives no catalog and a warning text.
std::shared_ptr<const TMoCatalog> LoadCatalog(const QString& aDirectory, const QString& aCode, QString& aWarning)
{
    // A language without a catalog is normal, so it gives null and leaves the warning empty.
    const QString file = CatalogFileIn(aDirectory, aCode);
    if (file.isEmpty())
        return nullptr;
    auto catalog = std::make_shared<TMoCatalog>();
    const QString shown = QDir::toNativeSeparators(file);
    switch (catalog->LoadFromFile(file)) {
    case TMoCatalog::TStatus::Ok:
        return catalog;
    case TMoCatalog::TStatus::NotUtf8:
        aWarning = QStringLiteral("The message catalog %1 does not declare the character set UTF-8. "
                                  "Its translations are not used.")
                       .arg(shown);
        break;
    case TMoCatalog::TStatus::Malformed:
        aWarning = QStringLiteral("The message catalog %1 is damaged. Its translations are not used.").arg(shown);
        break;
    case TMoCatalog::TStatus::Unreadable:
        aWarning = QStringLiteral("The message catalog %1 cannot be read. Its translations are not used.").arg(shown);
        break;
    }
    return nullptr;
}

void Warn(const QString& aWarning)
{
    if (aWarning.isEmpty())
        return;
    TCatalogWarningHandler handler;
    {
        QMutexLocker lock(&Facility().Lock);
        // Copied, so that the handler outlives the call even when another thread replaces it
        // meanwhile.
        handler = Facility().Warn;
    }
    // Called outside the lock: a message box runs an event loop that translates.
    handler(aWarning);
}

// Makes aCode (already resolved) the active language. The same code again
// keeps the catalog in use unless aReload asks for a fresh read.
void Switch(const QString& aCode, bool aReload)
{
    TFacility& f = Facility();
    QString directory;
    {
        QMutexLocker lock(&f.Lock);
        if (f.Started && f.Code == aCode && !aReload)
            return;
        directory = DirectoryOf(f);
    }
    QString warning;
    // Read without the lock, so other threads go on translating from the old catalog during the
    // file access.
    auto catalog = LoadCatalog(directory, aCode, warning);
    {
        QMutexLocker lock(&f.Lock);
        // Set even when no catalog was found; otherwise each look-up would search the disk again.
        f.Started = true;
        f.Code = aCode;
        // Look-ups still holding the old catalog keep it alive through their own shared pointer.
        f.Catalog = std::move(catalog);
    }
    // Comes after the swap: a handler that translates finds the state started and does not load
    // the catalog again.
    Warn(warning);
}

void EnsureStarted()
{
    {
        QMutexLocker lock(&Facility().Lock);
        if (Facility().Started)
            return;
    }
    Switch(EnvironmentLanguage(), false);
}

std::shared_ptr<const TMoCatalog> ActiveCatalog()
{
    EnsureStarted();
    QMutexLocker lock(&Facility().Lock);
    return Facility().Catalog;
}

} // namespace

QString EnvironmentLanguage()
{
    const QString lang = qEnvironmentVariable("LANG");
    if (!lang.isEmpty())
        return lang;
    return QLocale::system().name();
}

void UseLanguage(const QString& aCode)
{
    const QString code = aCode.isEmpty() ? EnvironmentLanguage() : aCode;
    QString previous;
    bool started;
    {
        // Read before Switch overwrites the code, as the comparison below needs the old one.
        QMutexLocker lock(&Facility().Lock);
        started = Facility().Started;
        previous = Facility().Code;
    }
    // Before the first look-up the environment's language counts as the active one.
    if (!started)
        previous = EnvironmentLanguage();
    // Must precede the reinstall, since widgets fetch their texts anew while Qt delivers
    // LanguageChange.
    Switch(code, false);
    if (previous == code)
        return;

    QPointer<TCatalogTranslator> translator;
    {
        // Only the pointer is taken under the lock; reinstalling while holding it would deadlock
        // as soon as a widget translates.
        QMutexLocker lock(&Facility().Lock);
        translator = Facility().Translator;
    }
    // Reinstalling makes Qt send LanguageChange to the application and every widget.
    if (translator && QCoreApplication::instance()) {
        QCoreApplication::removeTranslator(translator);
        QCoreApplication::installTranslator(translator);
    }
}

QString CurrentLanguage()
{
    EnsureStarted();
    QMutexLocker lock(&Facility().Lock);
    return Facility().Code;
}

QString gettext(const QString& aText)
{
    if (aText.isEmpty())
        return aText;
    const auto catalog = ActiveCatalog();
    if (!catalog)
        return aText;
    const QString found = catalog->Find(aText);
    return found.isNull() ? aText : found;
}

QString ngettext(const QString& aSingular, const QString& aPlural, quint64 aN)
{
    const auto catalog = ActiveCatalog();
    // The catalog's own plural rule decides here: under "n>1" a count of 0 takes the first form,
    // while the untranslated fallback gives aPlural for 0.
    const QString found = catalog ? catalog->FindPlural(aSingular, aN) : QString();
    return !found.isNull() ? found : aN == 1 ? aSingular : aPlural;
}

void SetCatalogDirectory(const QString& aDirectory)
{
    QString code;
    bool reload;
    {
        QMutexLocker lock(&Facility().Lock);
        // Before the start storing the directory is enough, as the first look-up reads from it.
        // Afterwards the reload must be forced, because Switch returns early for an unchanged
        // code. No LanguageChange is sent on this path.
        reload = Facility().Started && Facility().Directory != aDirectory;
        Facility().Directory = aDirectory;
        code = Facility().Code;
    }
    if (reload)
        Switch(code, true);
}

QString CatalogDirectory()
{
    QMutexLocker lock(&Facility().Lock);
    return DirectoryOf(Facility());
}

QString CatalogFileFor(const QString& aCode)
{
    return CatalogFileIn(CatalogDirectory(), aCode);
}

TCatalogWarningHandler SetCatalogWarningHandler(TCatalogWarningHandler aHandler)
{
    QMutexLocker lock(&Facility().Lock);
    TCatalogWarningHandler previous = std::move(Facility().Warn);
    Facility().Warn = aHandler ? std::move(aHandler) : TCatalogWarningHandler(WriteWarningToStandardError);
    return previous;
}

QString TCatalogTranslator::translate(const char*, const char* aSourceText, const char*, int) const
{
    if (!aSourceText || !*aSourceText)
        return QString();
    // The count is ignored like the context, so a plural entry answers with its first form.
    const auto catalog = ActiveCatalog();
    return catalog ? catalog->Find(QString::fromUtf8(aSourceText)) : QString();
}

void InstallCatalogTranslator(TCatalogTranslator* aTranslator)
{
    EnsureStarted();
    {
        QMutexLocker lock(&Facility().Lock);
        // The caller keeps ownership; the pointer is remembered for the reinstall in UseLanguage.
        Facility().Translator = aTranslator;
    }
    QCoreApplication::installTranslator(aTranslator);
}

QString ReplaceFirst(QString aFormat, const QString& aPlaceholder, const QString& aValue)
{
    // A text without the placeholder comes back unchanged.
    const qsizetype at = aFormat.indexOf(aPlaceholder);
    if (at >= 0)
        aFormat.replace(at, aPlaceholder.size(), aValue);
    return aFormat;
}
