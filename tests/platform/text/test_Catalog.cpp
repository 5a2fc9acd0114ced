/*
 * Checks the catalog facility from end to end: the code given to UseLanguage, the catalog file it
 * leads to, the text gettext returns, the warnings raised and the language change Qt hears.
 * initTestCase writes a temporary tree of catalogs, and the tests switch among them through Reset.
 * Directory, language and warning handler are state of the whole process, so tests set what they
 * rely on before looking anything up. Cases that depend on the starting environment, or on having
 * no handler, run this same program again as a child with --probe and compare what it prints.
 */
#include "platform/text/Catalog.h"

#include "MoWriter.h"

#include <QtTest>

#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Layout of the temporary tree: <root>/locale is the catalog directory;
// <root>/evil and <root>/LC_MESSAGES hold catalogs that only a code escaping
// the catalog directory could reach.
QByteArray Catalog(const QByteArray& aClose)
{
    // Only the text for "Close" varies between the catalogs made here, so one look-up tells which
    // file answered.
    return TMoWriter::Build({{"Close", aClose}, {"Packet sent to %s", "Paket an %s gesendet"}});
}

// Run as a child with a prepared environment: starts the facility the way the
// program does and prints the active language and one translation.
int Probe(const char* aDirectory, const char* aMode)
{
    // The argument arrives in the local 8-bit encoding and is decoded as such. The directory has
    // to be set before the first look-up, because that look-up may already need a catalog.
    SetCatalogDirectory(QString::fromLocal8Bit(aDirectory));
    // With any other mode UseLanguage is not called, and the gettext below has to find a language
    // by itself.
    if (std::strcmp(aMode, "use-empty") == 0)
        UseLanguage(QString());
    // In "lookup" mode this is the first call that needs a language, so it comes before
    // CurrentLanguage is read.
    const QString close = gettext(QStringLiteral("Close"));
    // Both lines are written as UTF-8 whatever the locale, since the parent compares bytes, for
    // example "de\nSchließen\n".
    std::printf("%s\n%s\n", CurrentLanguage().toUtf8().constData(), close.toUtf8().constData());
    return 0;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a test once for each
// row of its _data partner. A failed QVERIFY or QCOMPARE returns from the slot at once, so the
// lines after it may rely on what it checked.
class TestCatalog : public QObject
{
    Q_OBJECT

    QTemporaryDir FRoot;
    QString FLocale;
    // Filled by the handler set in initTestCase and emptied by init, so its size counts the
    // warnings of the current row alone.
    QStringList FWarnings;

    // Brings the shared state back to the temporary tree and the given code, whatever the test
    // before left behind.
    void Reset(const QString& aCode)
    {
        // The directory goes first, so that the language set next is looked up in this tree.
        SetCatalogDirectory(FLocale);
        UseLanguage(aCode);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FRoot.isValid());
        FLocale = FRoot.filePath(u"locale"_s);
        QVERIFY(TMoWriter::Write(FLocale, u"de"_s, Catalog("Schließen")));
        // Spelled with "ss", unlike the text in "de", so that a fallback to "de" would show.
        QVERIFY(TMoWriter::Write(FLocale, u"de_CH"_s, Catalog("Schliessen")));
        QVERIFY(TMoWriter::Write(FLocale, u"es"_s, Catalog("Cerrar")));
        QVERIFY(TMoWriter::Write(FRoot.path(), u"evil"_s, Catalog("EVIL")));
        // From <root>/locale a code of ".." would lead to exactly this file.
        QVERIFY(TMoWriter::Write(FRoot.path(), u"."_s, Catalog("EVIL"))); // <root>/LC_MESSAGES/default.mo
        // The literal is split after \xDF because a hexadecimal escape takes in all hex digits
        // that follow it, and the "e" of "en" is one. The header names the encoding the text
        // really has, so the character set is the only ground for refusal.
        QVERIFY(TMoWriter::Write(FLocale, u"latin1"_s,
                                 TMoWriter::Build({{"Close", "Schlie\xDF"
                                                             "en"}},
                                                  false, 0, TMoWriter::Header("ISO-8859-1"))));
        // 40 bytes end inside the table of originals, which starts at byte 28 and takes 8 bytes
        // per entry.
        QVERIFY(TMoWriter::Write(FLocale, u"broken"_s, Catalog("Kaputt").left(40)));
        // The handler captures this object, which main keeps alive until qExec has returned.
        SetCatalogWarningHandler([this](const QString& aText) { FWarnings.append(aText); });
    }

    // Qt Test calls this before every test and before every data row.
    void init() { FWarnings.clear(); }

    void codes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("close");
        QTest::addColumn<QString>("catalog"); // relative to the catalog directory; empty: none
        QTest::newRow("de") << "de"
                            << "Schließen"
                            << "de";
        // No de_AT catalog exists in the tree, so the language before the underscore decides.
        QTest::newRow("de_AT falls back to de") << "de_AT"
                                                << "Schließen"
                                                << "de";
        QTest::newRow("de_CH has its own") << "de_CH"
                                           << "Schliessen"
                                           << "de_CH";
        QTest::newRow("LANG form falls back to de") << "de_DE.UTF-8"
                                                    << "Schließen"
                                                    << "de";
        QTest::newRow("with modifier") << "de_DE@euro"
                                       << "Schließen"
                                       << "de";
        QTest::newRow("es") << "es"
                            << "Cerrar"
                            << "es";
        QTest::newRow("missing catalog") << "fr"
                                         << "Close"
                                         << "";
        // Too short to name a language, so there is nothing to fall back to.
        QTest::newRow("one character") << "d"
                                       << "Close"
                                       << "";
        // Must stay untranslated even where the file system ignores case and would open "de" for
        // it.
        QTest::newRow("case matters") << "DE"
                                      << "Close"
                                      << "";
        // Joined to the directory this gives <root>/locale/../evil, which is the catalog with
        // "EVIL".
        QTest::newRow("escaping with ..") << "../evil"
                                          << "Close"
                                          << "";
        // Begins with a valid language, so looking at the start of the code is not enough:
        // locale/de/../../evil is <root>/evil again. Falling back to "de" is not expected either.
        QTest::newRow("escaping behind a language") << "de/../../evil"
                                                    << "Close"
                                                    << "";
        // The backslash separates directories on Windows only, but the code is refused on every
        // platform.
        QTest::newRow("backslash") << "..\\evil"
                                   << "Close"
                                   << "";
        QTest::newRow("absolute") << FRoot.filePath(u"evil"_s) << u"Close"_s << "";
        QTest::newRow("dot") << "."
                             << "Close"
                             << "";
        QTest::newRow("dot dot") << ".."
                                 << "Close"
                                 << "";
        // Cutting the code to its first two characters, as a fallback from "de_AT" to "de" might,
        // would turn it into "..".
        QTest::newRow("two characters are ..") << "..x"
                                               << "Close"
                                               << "";
        // The first two characters name an existing catalog, yet a stray character behind them
        // rules out the fallback.
        QTest::newRow("blank") << "de "
                               << "Close"
                               << "";
        QTest::newRow("not ASCII") << "dé"
                                   << "Close"
                                   << "";
        // The explicit length of 4 keeps the NUL and the "x" behind it; without it the string
        // would end at "de" and find the catalog.
        QTest::newRow("NUL") << QString::fromUtf8("de\0x", 4) << "Close"
                             << "";
        QTest::newRow("line break") << "de\n"
                                    << "Close"
                                    << "";
    }
    void codes()
    {
        QFETCH(QString, code);
        QFETCH(QString, close);
        QFETCH(QString, catalog);
        Reset(code);
        // The code is reported as it was given, even when no catalog belongs to it, as with
        // "../evil".
        QCOMPARE(CurrentLanguage(), code);
        QCOMPARE(gettext(QStringLiteral("Close")), close);
        // An empty result stands for no file; otherwise the path shows which catalog was chosen,
        // "de" for "de_AT" for example.
        QCOMPARE(CatalogFileFor(code),
                 catalog.isEmpty() ? QString() : FLocale + u'/' + catalog + QStringLiteral("/LC_MESSAGES/default.mo"));
        // Neither an absent catalog nor a refused code is worth a warning; that is kept for files
        // that exist but cannot be used.
        QCOMPARE(FWarnings, QStringList());
    }

    void textsWithoutEntryShowAsWritten()
    {
        Reset(u"de"_s);
        QCOMPARE(gettext(QStringLiteral("Open")), QStringLiteral("Open"));
        QCOMPARE(gettext(QStringLiteral("")), QString(u""_s)); // never the catalog's header
        QCOMPARE(gettext(QStringLiteral("Packet sent to %s")), QStringLiteral("Paket an %s gesendet"));
    }

    // "fr" has no catalog, so the last step shows that the Spanish texts are dropped and not kept
    // as a substitute.
    void switchingLetsTheOldCatalogGo()
    {
        Reset(u"de"_s);
        QCOMPARE(gettext(QStringLiteral("Close")), QStringLiteral("Schließen"));
        UseLanguage(u"es"_s);
        QCOMPARE(gettext(QStringLiteral("Close")), QStringLiteral("Cerrar"));
        UseLanguage(u"fr"_s);
        QCOMPARE(gettext(QStringLiteral("Close")), QStringLiteral("Close"));
    }

    void refusedCatalogsWarn_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("words");
        QTest::newRow("not UTF-8") << "latin1"
                                   << "does not declare the character set UTF-8";
        QTest::newRow("damaged") << "broken"
                                 << "is damaged";
    }
    void refusedCatalogsWarn()
    {
        QFETCH(QString, code);
        QFETCH(QString, words);
        Reset(code);
        // A refused catalog leaves the text as written, just as if there were none.
        QCOMPARE(gettext(QStringLiteral("Close")), QStringLiteral("Close"));
        QCOMPARE(FWarnings.size(), 1);
        QVERIFY2(FWarnings[0].contains(words), qPrintable(FWarnings[0]));
        // The warning shows the path with the platform's own separators, so the expected path is
        // converted before the comparison.
        QVERIFY2(FWarnings[0].contains(QDir::toNativeSeparators(CatalogFileFor(code))), qPrintable(FWarnings[0]));
        // Using it again changes nothing and does not warn twice.
        UseLanguage(code);
        QCOMPARE(FWarnings.size(), 1);
    }

    void defaultWarningGoesToStandardError()
    {
        // A child without a handler of its own, as a silent start runs.
        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        // "latin1" passes as a language code here, which leads the child's first look-up to the
        // catalog that gets refused.
        env.insert(u"LANG"_s, u"latin1"_s);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {u"--probe"_s, FLocale, u"lookup"_s});
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitCode(), 0);
        // Standard output holds the two probe lines and nothing else, so the warning cannot have
        // gone there.
        QCOMPARE(child.readAllStandardOutput(), QByteArray("latin1\nClose\n"));
        const QByteArray error = child.readAllStandardError();
        QVERIFY2(error.contains("does not declare the character set UTF-8"), error.constData());
    }

    void emptyCodeMeansEnvironment_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("environment"); // NAME=value; NAME alone: unset
        QTest::addColumn<QByteArray>("output");
        // LANG wins over LC_ALL, the reverse of the usual POSIX order, and is taken over complete
        // with ".UTF-8".
        QTest::newRow("LANG") << u"use-empty"_s << QStringList{u"LANG=de_AT.UTF-8"_s, u"LC_ALL=C.UTF-8"_s}
                              << QByteArray("de_AT.UTF-8\nSchließen\n");
        QTest::newRow("LANG before the locale")
            << u"use-empty"_s << QStringList{u"LANG=es_ES"_s, u"LC_ALL=de_CH.UTF-8"_s} << QByteArray("es_ES\nCerrar\n");
        // A code that comes from the locale has lost its ".UTF-8", unlike one from LANG.
        QTest::newRow("no LANG: the locale")
            << u"use-empty"_s << QStringList{u"LANG"_s, u"LC_ALL=de_CH.UTF-8"_s} << QByteArray("de_CH\nSchliessen\n");
        QTest::newRow("empty LANG: the locale")
            << u"use-empty"_s << QStringList{u"LANG="_s, u"LC_ALL=de_AT.UTF-8"_s} << QByteArray("de_AT\nSchließen\n");
        QTest::newRow("C locale") << u"use-empty"_s << QStringList{u"LANG"_s, u"LC_ALL=C"_s}
                                  << QByteArray("C\nClose\n");
        QTest::newRow("first look-up starts in LANG")
            << u"lookup"_s << QStringList{u"LANG=de"_s, u"LC_ALL=C"_s} << QByteArray("de\nSchließen\n");
        QTest::newRow("first look-up without LANG")
            << u"lookup"_s << QStringList{u"LANG"_s, u"LC_ALL=es_MX.UTF-8"_s} << QByteArray("es_MX\nCerrar\n");
    }
    // Each row needs a process of its own, because the variables have to be in place before the
    // program starts.
    void emptyCodeMeansEnvironment()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, environment);
        QFETCH(QByteArray, output);
        auto env = QProcessEnvironment::systemEnvironment();
        for (const QString& setting : environment) {
            // "LANG" has no equals sign and is unset, "LANG=" is set to an empty value, and
            // "LANG=de" splits at 4 into the name and "de".
            const qsizetype eq = setting.indexOf(u'=');
            if (eq < 0)
                env.remove(setting);
            else
                env.insert(setting.left(eq), setting.mid(eq + 1));
        }
        // Whatever the person running the tests has set here must not influence the locale.
        env.remove(u"LC_MESSAGES"_s);
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {u"--probe"_s, FLocale, mode});
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(child.readAllStandardOutput(), output);
    }

    void emptyCodeInThisProcess()
    {
        // Stays set for the rest of this process; the tests after this one name their codes
        // explicitly.
        qputenv("LANG", "de_CH");
        Reset(u""_s);
        QCOMPARE(CurrentLanguage(), QStringLiteral("de_CH"));
        QCOMPARE(gettext(QStringLiteral("Close")), QStringLiteral("Schliessen"));
        QCOMPARE(EnvironmentLanguage(), QStringLiteral("de_CH"));
    }

    void catalogDirectoryDefaultsToProgramDirectory()
    {
        SetCatalogDirectory(QString());
        QCOMPARE(CatalogDirectory(), QCoreApplication::applicationDirPath() + QStringLiteral("/locale"));
        // Puts the temporary tree back, so that nothing later looks beside the program.
        SetCatalogDirectory(FLocale);
    }

    void languageChangeOnlyWhenTheCodeDiffers()
    {
        // As a filter on the application object it sees the events of every object in the main
        // thread, so the test asks for none or some and not for an exact number.
        struct TCounter : QObject
        {
            int Changes = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                Changes += e->type() == QEvent::LanguageChange;
                // False lets the event travel on to its receiver.
                return false;
            }
        } counter;
        TCatalogTranslator translator;
        Reset(u"en"_s);
        // Installing a translator makes Qt send a LanguageChange itself, so the counter is
        // attached only afterwards.
        InstallCatalogTranslator(&translator);
        qApp->installEventFilter(&counter);

        UseLanguage(u"en"_s);
        QCOMPARE(counter.Changes, 0);
        UseLanguage(u"de"_s);
        QVERIFY(counter.Changes > 0);
        // The catalogs know no Qt contexts, so any context gives the same answer.
        QCOMPARE(QCoreApplication::translate("AnyContext", "Close"), QStringLiteral("Schließen"));

        counter.Changes = 0;
        UseLanguage(u"de"_s);
        QCOMPARE(counter.Changes, 0);
        // Same catalog, different form of the code: still a different language.
        UseLanguage(u"de_AT"_s);
        QVERIFY(counter.Changes > 0);

        // The filter goes first, as removing a translator sends a LanguageChange too.
        qApp->removeEventFilter(&counter);
        QCoreApplication::removeTranslator(&translator);
    }

    void translatorAnswers_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("translation"); // null: none, so Qt shows the source text
        QTest::newRow("entry") << "de" << QByteArray("Close") << "Schließen";
        QTest::newRow("no entry") << "de" << QByteArray("Open") << QString();
        QTest::newRow("no catalog") << "fr" << QByteArray("Close") << QString();
        QTest::newRow("empty source") << "de" << QByteArray("") << QString();
        // Qt asks translators for this text to choose the layout direction; a null answer leaves
        // the choice to Qt.
        QTest::newRow("layout direction stays Qt's") << "de" << QByteArray("QT_LAYOUT_DIRECTION") << QString();
    }
    void translatorAnswers()
    {
        QFETCH(QString, code);
        QFETCH(QByteArray, source);
        QFETCH(QString, translation);
        Reset(code);
        TCatalogTranslator translator;
        // Context, disambiguation and count are passed as Qt may pass them, and the entry is still
        // found by its source text.
        const QString answer = translator.translate("QLineEdit", source.constData(), "disambiguation", 2);
        QCOMPARE(answer, translation);
        // QCOMPARE takes a null and an empty string as equal, but to Qt only null means that there
        // is no translation.
        QCOMPARE(answer.isNull(), translation.isNull());
        QVERIFY(translator.translate("QLineEdit", nullptr).isNull());
    }
};

int main(int argc, char** argv)
{
    // Handled before any application object or Qt Test exists, so the child prints nothing but its
    // two lines.
    if (argc == 4 && std::strcmp(argv[1], "--probe") == 0)
        return Probe(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    TestCatalog test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_Catalog.moc"
