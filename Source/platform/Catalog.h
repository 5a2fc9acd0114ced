#pragma once

#include <QString>
#include <QTranslator>

// The active language of the process and the look-up of its catalog.
// An empty code means the user's environment (LANG, else the locale).
void UseLanguage(const QString& aCode);
// The code last given to UseLanguage, as given.
QString CurrentLanguage();
QString gettext(const QString& aText);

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
    QString translate(const char* aContext, const char* aSourceText, const char* aDisambiguation = nullptr,
                      int aN = -1) const override;
    bool isEmpty() const override { return false; }
};

void InstallCatalogTranslator(TCatalogTranslator* aTranslator);
