#pragma once

#include <QString>
#include <QTranslator>

#include <functional>

// The active language of the process and the look-up of its catalog
// <locale directory>/<code>/LC_MESSAGES/default.mo, else the file for the
// code's first two characters, else none: every text shows as written.
//
// The facility starts in the language of the user's environment the first
// time a text is looked up. UseLanguage makes a code the active language;
// an empty code means the user's environment (LANG when set and not empty,
// else the locale as language_COUNTRY). A code that is not a plain name
// (letters, digits, "_", "-", ".", "@"; not "." or "..") finds no catalog.
void UseLanguage(const QString& aCode);
// The active language: the code last given to UseLanguage as given, or for
// an empty code the environment's code it stood for.
QString CurrentLanguage();
// The catalog's translation of aText in the active language, else aText.
// Pass a QString: with a plain literal, gettext("...") picks the C library's
// gettext wherever <libintl.h> is visible (through <locale>, for one).
QString gettext(const QString& aText);
// The catalog's form of a text that names a count aN: aSingular is the
// message id; without a translation, aSingular for 1 and aPlural otherwise.
QString ngettext(const QString& aSingular, const QString& aPlural, quint64 aN);

// The language of the user's environment, as an empty code selects it.
QString EnvironmentLanguage();

// Where the language directories are; by default ProgramCatalogDirectory()
// (an empty directory restores that). Changing it reloads the active
// language's catalog from the new place.
void SetCatalogDirectory(const QString& aDirectory);
QString CatalogDirectory();
// The catalog file a code would use (the full code's, else the two-character
// one's), or an empty string when there is none or the code is not a plain name.
QString CatalogFileFor(const QString& aCode);

// A catalog that exists but is refused (damaged, or not declaring UTF-8) is
// reported through this handler, in the facility's own words. The default
// writes the text to standard error; the windowed program shows a message
// box. An empty handler restores the default. Returns the previous handler.
using TCatalogWarningHandler = std::function<void(const QString&)>;
TCatalogWarningHandler SetCatalogWarningHandler(TCatalogWarningHandler aHandler);

// Answers every translation request of Qt (uic's retranslateUi, Qt's own
// texts) from the active catalog; the source text is the message id and the
// context is ignored. Install one on the application: when UseLanguage
// switches to another language, the translator is reinstalled so that every
// widget receives QEvent::LanguageChange.
class TCatalogTranslator : public QTranslator
{
    Q_OBJECT

public:
    using QTranslator::QTranslator;
    // A null string when the catalog has no entry, so Qt shows the source text.
    QString translate(const char* aContext, const char* aSourceText, const char* aDisambiguation = nullptr,
                      int aN = -1) const override;
    bool isEmpty() const override { return false; }
};

// Starts the facility (in the environment's language unless UseLanguage came
// first) and installs the translator on the application.
void InstallCatalogTranslator(TCatalogTranslator* aTranslator);

// Replaces the first "%s" (or "%d") placeholder; catalogs may carry other text around it.
QString ReplaceFirst(QString aFormat, const QString& aPlaceholder, const QString& aValue);
