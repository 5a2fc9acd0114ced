/*
 * Checks TLongTimeFormat, which writes a time the way a locale does and reads back times written
 * under other locales, and the conversion between a time and a fraction of a day. Tables fix the
 * exact text written and the inputs accepted or refused. A sweep over Qt's locales then feeds each
 * formatted time to three readers: the locale's own, a German one and a US one.
 */
#include "platform/text/TimeText.h"

#include <QtTest>
#include <cmath>

class TestTimeText : public QObject
{
    Q_OBJECT

private slots:
    // The expected texts carry hours, minutes and seconds but no zone, and use ASCII digits for
    // Arabic too.
    void format_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("German") << "de_DE" << QTime(7, 30) << "07:30:00";
        QTest::newRow("US morning") << "en_US" << QTime(7, 30) << "7:30:00 AM";
        QTest::newRow("US evening") << "en_US" << QTime(19, 5, 9) << "7:05:09 PM";
        // On a 12-hour clock hour 0 is written as 12 AM and hour 12 as 12 PM; a plain remainder by
        // 12 would print both as 0.
        QTest::newRow("US midnight") << "en_US" << QTime(0, 0, 1) << "12:00:01 AM";
        QTest::newRow("US noon") << "en_US" << QTime(12, 0) << "12:00:00 PM";
        QTest::newRow("C") << "C" << QTime(7, 30) << "07:30:00";
        QTest::newRow("Finnish separator, no leading zero") << "fi_FI" << QTime(7, 30) << "7.30.00";
        QTest::newRow("Spanish without zone brackets") << "es_ES" << QTime(7, 30) << "7:30:00";
        QTest::newRow("Chinese without zone") << "zh_CN" << QTime(19, 30) << "19:30:00";
        QTest::newRow("Korean designator first") << "ko_KR" << QTime(19, 30) << QStringLiteral("오후 7:30:00");
        QTest::newRow("Japanese plain separator") << "ja_JP" << QTime(19, 30) << "19:30:00";
        QTest::newRow("Albanian designator as written") << "sq_AL" << QTime(19, 30) << "7:30:00 e pasdites";
        QTest::newRow("Arabic with ASCII digits") << "ar_EG" << QTime(19, 30) << QStringLiteral("7:30:00 م");
        // Rounding 07:30:59.999 would carry over to 07:31:00.
        QTest::newRow("seconds dropped, not rounded") << "de_DE" << QTime(7, 30, 59, 999) << "07:30:59";
    }
    void format()
    {
        QFETCH(QString, locale);
        QFETCH(QTime, time);
        QFETCH(QString, text);
        QCOMPARE(TLongTimeFormat(QLocale(locale)).Format(time), text);
    }

    void qtFormatAgrees_data()
    {
        QTest::addColumn<QString>("locale");
        for (const char* name : {"de_DE", "en_US", "fi_FI", "ko_KR", "sq_AL"})
            QTest::newRow(name) << name;
    }
    // QtFormat() must be a pattern that QLocale::toString() turns into the same text as Format(),
    // so both ways of writing a time agree.
    void qtFormatAgrees()
    {
        QFETCH(QString, locale);
        const QLocale l(locale);
        const TLongTimeFormat f(l);
        // Hour 0 tests the 12 AM case, with minute 5 and second 9 needing a leading zero; 19:30
        // tests the PM side.
        for (const QTime t : {QTime(0, 5, 9), QTime(19, 30)})
            QCOMPARE(l.toString(t, f.QtFormat()), f.Format(t));
    }

    void parse_data()
    {
        QTest::addColumn<QString>("locale"); // the reader's
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("time"); // invalid: no time
        // A default QTime is invalid, which parse() takes to mean that the text must be refused.
        const QTime none;
        QTest::newRow("own format") << "de_DE"
                                    << "07:30:00" << QTime(7, 30);
        QTest::newRow("12-hour under German") << "de_DE"
                                              << "7:30:00 PM" << QTime(19, 30);
        QTest::newRow("lower-case designator") << "de_DE"
                                               << "7:30:00 pm" << QTime(19, 30);
        QTest::newRow("dotted designator") << "de_DE"
                                           << "7:30:00 p.m." << QTime(19, 30);
        QTest::newRow("narrow blank before designator")
            << "de_DE" << QStringLiteral("7:30:00\u202FPM") << QTime(19, 30);
        // 12 AM maps to hour 0, so 12:15 becomes 00:15, while 12 PM stays 12 instead of gaining
        // another 12 hours.
        QTest::newRow("12 AM is midnight") << "de_DE"
                                           << "12:15:00 AM" << QTime(0, 15);
        QTest::newRow("12 PM is noon") << "de_DE"
                                       << "12:15:00 PM" << QTime(12, 15);
        QTest::newRow("24-hour under US") << "en_US"
                                          << "19:30:00" << QTime(19, 30);
        QTest::newRow("one-digit hour") << "en_US"
                                        << "7:30:00" << QTime(7, 30);
        QTest::newRow("other separator") << "en_US"
                                         << "19.30.00" << QTime(19, 30);
        // The reader must know designators of other locales and accept one before the digits; 7 in
        // the evening becomes 19.
        QTest::newRow("Korean under German") << "de_DE" << QStringLiteral("오후 7:30:00") << QTime(19, 30);
        QTest::newRow("Albanian under US") << "en_US"
                                           << "7:30:00 e pasdites" << QTime(19, 30);
        QTest::newRow("Arabic-Indic digits") << "de_DE" << QStringLiteral("٧:٣٠:٠٠ م") << QTime(19, 30);
        QTest::newRow("own designator first") << "ko_KR" << QStringLiteral("오전 7:30:00") << QTime(7, 30);
        QTest::newRow("no seconds") << "de_DE"
                                    << "07:30" << QTime(7, 30);
        QTest::newRow("blanks around") << "de_DE"
                                       << " 07:30:00 " << QTime(7, 30);
        QTest::newRow("25:99") << "de_DE"
                               << "25:99" << none;
        QTest::newRow("empty") << "de_DE"
                               << "" << none;
        QTest::newRow("blanks") << "de_DE"
                                << "   " << none;
        QTest::newRow("hour 24") << "de_DE"
                                 << "24:00:00" << none;
        QTest::newRow("second 60") << "de_DE"
                                   << "07:30:60" << none;
        // A designator limits the hour to the 12-hour clock, so 13 is refused here although
        // 19:30:00 without one is read.
        QTest::newRow("13 PM") << "de_DE"
                               << "13:00:00 PM" << none;
        QTest::newRow("unknown designator") << "de_DE"
                                            << "7:30:00 XY" << none;
        QTest::newRow("designator on both sides") << "de_DE"
                                                  << "PM 7:30:00 PM" << none;
        QTest::newRow("four numbers") << "de_DE"
                                      << "7:30:00:00" << none;
        QTest::newRow("one number") << "de_DE"
                                    << "7" << none;
        QTest::newRow("three-digit minutes") << "de_DE"
                                             << "7:300:00" << none;
        // A dot or colon may separate the numbers but a blank may not, though blanks around the
        // whole text are ignored.
        QTest::newRow("blank as separator") << "de_DE"
                                            << "7 30 00" << none;
        QTest::newRow("two separators") << "de_DE"
                                        << "7::30:00" << none;
        QTest::newRow("word") << "de_DE"
                              << "noon" << none;
    }
    void parse()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QTime, time);
        const auto parsed = TLongTimeFormat(QLocale(locale)).Parse(text);
        // An empty result is the pass here; the message looks into parsed only when it holds a
        // value.
        if (!time.isValid())
            QVERIFY2(!parsed, qPrintable(parsed ? parsed->toString() : QString()));
        else
            QCOMPARE(parsed.value_or(QTime()), time);
    }

    // Whatever locale wrote a time, the same locale and any other read it back.
    void everyLocaleReadsEveryLocale()
    {
        const auto locales = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        // Keeps the test from passing on an empty or very short list.
        QVERIFY(locales.size() > 100);
        const TLongTimeFormat german(QLocale(QStringLiteral("de_DE")));
        const TLongTimeFormat us(QLocale(QStringLiteral("en_US")));
        QStringList failures;
        for (const QLocale& l : locales) {
            const TLongTimeFormat own(l);
            // Covers both ends of the day, a one-digit hour, noon and an evening time, where
            // 12-hour and 24-hour texts differ.
            for (const QTime t : {QTime(0, 0), QTime(7, 5, 9), QTime(12, 0), QTime(19, 30, 59), QTime(23, 59, 59)}) {
                const QString text = own.Format(t);
                // A refused text counts as a failure too, since an empty optional is unequal to
                // any time.
                for (const TLongTimeFormat* reader : {&own, &german, &us})
                    if (reader->Parse(text) != t)
                        failures.append(l.name() + u' ' + text);
            }
        }
        // Failures are gathered so that one run can name several locales; the message is cut to
        // the first ten.
        QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 10).join(u", ")));
    }

    void fractions_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QTime>("time");
        QTest::newRow("midnight") << 0.0 << QTime(0, 0);
        QTest::newRow("quarter") << 0.25 << QTime(6, 0);
        // Whole days are dropped: 45000.75 leaves 0.75, and 0.75 * 24 is 18.
        QTest::newRow("a date's time part") << 45000.75 << QTime(18, 0);
        // Counted back from midnight: -0.25 + 1 is 0.75, again 18:00.
        QTest::newRow("negative") << -0.25 << QTime(18, 0);
        QTest::newRow("not a number") << std::nan("") << QTime(0, 0);
        // 86399 / 86400 has no exact double, so the result must neither slip to 23:59:58 nor wrap
        // round to 00:00:00.
        QTest::newRow("one second before midnight") << 86399.0 / 86400 << QTime(23, 59, 59);
    }
    void fractions()
    {
        QFETCH(double, fraction);
        QFETCH(QTime, time);
        QCOMPARE(FractionToTime(fraction), time);
        // Only fractions within one day go there and back; the date and negative rows are skipped,
        // and so is NaN, which fails both comparisons.
        if (fraction >= 0 && fraction < 1)
            QCOMPARE(FractionToTime(TimeToFraction(time)), time);
    }
};

QTEST_APPLESS_MAIN(TestTimeText)
#include "test_TimeText.moc"
