/*
 * Checks how TStartPara reads a start's command line: which switches it finds, what values they
 * carry, and when it turns the whole line down. Most checks come in pairs, a _data slot that fills
 * a table of argument lists with expected results and a slot of the same name that runs once per
 * row, building a fresh TStartPara and comparing its accessors with the row. Two further tests
 * stand outside the tables: one for the moment at which a problem is put into words, one holding
 * the switch table against the bash completion and the man page. The chosen language is state
 * shared by all tests, and since expected problems are mostly English literals it is set back to
 * English after each run. The last test reads the process-wide command line, which has to be set
 * before a TStartPara is built without arguments.
 */
#include "core/settings/uStartPara.h"

#include "platform/text/Catalog.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Qt Test calls the private slots in the order they are declared and finds a row table by the
// suffix _data, so renaming a test without its _data slot leaves it with no rows to fetch. Each
// row gets its own TStartPara, so no parse result carries over from one row to the next.
class TestStartPara : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. The catalog directory comes from the build and is needed
    // for the German text in problemInTheLanguageOfTheMoment(); English is chosen here because
    // cleanup() has not yet run when the first row starts.
    void initTestCase()
    {
        SetCatalogDirectory(QStringLiteral(ROUZEL_BUILD_LOCALE));
        UseLanguage(QStringLiteral("en"));
    }
    // Qt Test calls this after each row and each plain test, even when a comparison failed and
    // left the test early. Without it, the German chosen by problemInTheLanguageOfTheMoment()
    // would stay for listSwitches(), which compares English problems.
    void cleanup() { UseLanguage(QStringLiteral("en")); }

    // The rows pin down what the scan itself reports, apart from whether the line would be
    // refused. Mac() and Favourite() say that the switch was seen, even when its value is missing
    // or bad; Valid() is true only when one of the two was given and its value is acceptable.
    void parse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("mac");
        QTest::addColumn<bool>("fav");
        // One value serves both -mac and -fav, so a test has to look at the "mac" and "fav" flags
        // to know which of them it belongs to.
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("silent");
        const QString exe = QStringLiteral("/opt/rouzel/rouzel");
        const QString m = QStringLiteral("00:11:22:33:44:55");
        // A plain literal such as "" is stored by Qt Test as a QString, so it fits this column
        // just as a _s literal does.
        QTest::newRow("none") << QStringList{exe} << false << false << "" << false << false;
        QTest::newRow("mac any case") << QStringList{exe, u"-MAC"_s, m} << true << false << m << true << false;
        QTest::newRow("mac last") << QStringList{exe, u"-mac"_s} << true << false << u""_s << false << false;
        // Valid() takes hyphens as separators and Value() hands them back unchanged. The line as a
        // whole is still refused, as the row "-mac with hyphens" in refused_data() shows, so
        // Valid() alone does not tell whether a start goes ahead.
        QTest::newRow("mac hyphens valid") << QStringList{exe, u"-mac"_s, u"00-11-22-33-44-55"_s} << true << false
                                           << u"00-11-22-33-44-55"_s << true << false;
        QTest::newRow("mac bad") << QStringList{exe, u"-mac"_s, u"00:11:22:33:44:5g"_s} << true << false
                                 << "00:11:22:33:44:5g" << false << false;
        QTest::newRow("fav") << QStringList{exe, u"-fav"_s, u"Office"_s} << false << true << u"Office"_s << true
                             << false;
        QTest::newRow("fav star") << QStringList{exe, u"-Fav"_s, u"*"_s} << false << true << u"*"_s << true << false;
        QTest::newRow("fav last") << QStringList{exe, u"-fav"_s} << false << true << u""_s << false << false;
        QTest::newRow("fav empty value") << QStringList{exe, u"-fav"_s, u""_s} << false << true << u""_s << false
                                         << false;
        // With both switches on the line neither value is picked: Value() is empty and Valid()
        // false, though both flags stay true. refused_data() has the message that goes with this
        // case.
        QTest::newRow("both") << QStringList{exe, u"-mac"_s, m, u"-fav"_s, u"Office"_s} << true << true << u""_s
                              << false << false;
        // A repeated switch overwrites the earlier value, so the second address is the one
        // reported.
        QTest::newRow("last mac wins") << QStringList{exe, u"-mac"_s, m, u"-mac"_s, u"66:77:88:99:AA:BB"_s} << true
                                       << false << "66:77:88:99:AA:BB" << true << false;
        // The argument after -mac is taken as its value and is also read as a switch in its own
        // right. So "-silent" shows up in Value(), which is no valid address, and Silent() is true
        // as well.
        QTest::newRow("value is a switch")
            << QStringList{exe, u"-mac"_s, u"-silent"_s} << true << false << u"-silent"_s << false << true;
        QTest::newRow("silent upper") << QStringList{exe, u"-SILENT"_s} << false << false << u""_s << false << true;
        // A switch has to begin with a dash: "/mac" and " -mac" with its leading space are both
        // passed over, and the addresses behind them do not become a value.
        QTest::newRow("not switches") << QStringList{exe, u"/mac"_s, m, u" -mac"_s, m} << false << false << u""_s
                                      << false << false;
        QTest::newRow("long forms") << QStringList{exe, u"--MAC"_s, m, u"--silent"_s} << true << false << m << true
                                    << true;
        QTest::newRow("long fav") << QStringList{exe, u"--fav"_s, u"Office"_s} << false << true << u"Office"_s << true
                                  << false;
        // The list is read from its first entry, with no slot kept for a program name. A list that
        // begins with "-fav" therefore yields Favourite() and the value "Office".
        QTest::newRow("argument 0 takes part")
            << QStringList{u"-fav"_s, u"Office"_s} << false << true << u"Office"_s << true << false;
        // Only ASCII letters fold: a dotless capital I is not "i".
        QTest::newRow("no unicode folding")
            << QStringList{exe, QStringLiteral("-S\u0130LENT")} << false << false << "" << false << false;
    }
    void parse()
    {
        QFETCH(QStringList, args);
        const TStartPara p(args);
        // QTEST compares with the column of the current row by name and leaves the function at the
        // first mismatch, so the later accessors of that row are then not checked.
        QTEST(p.Mac(), "mac");
        QTEST(p.Favourite(), "fav");
        QTEST(p.Value(), "value");
        QTEST(p.Valid(), "valid");
        QTEST(p.Silent(), "silent");
    }

    // WaitSeconds() gives -1 when there is no usable number, whether -wait is absent, last on the
    // line, or followed by something unfit. Wait() tells these apart, as it is true as soon as the
    // switch is seen.
    void waitAndScan_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("wait");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("scan");
        QTest::addColumn<QString>("value");
        const QString exe = QStringLiteral("rouzel");
        QTest::newRow("none") << QStringList{exe} << false << -1 << false << "";
        QTest::newRow("wait with fav") << QStringList{exe, u"-fav"_s, u"Office"_s, u"-wait"_s, u"30"_s} << true << 30
                                       << false << "Office";
        // The order of switches does not matter: "5" goes to -wait and "Office" to -fav, the same
        // as when -fav comes first, and the number does not disturb Value().
        QTest::newRow("wait before fav") << QStringList{exe, u"-WAIT"_s, u"5"_s, u"-fav"_s, u"Office"_s} << true << 5
                                         << false << "Office";
        // Zero is a real wait time and must stay distinct from the -1 that means no number, so a
        // caller has to test for a negative result and not for zero.
        QTest::newRow("wait zero") << QStringList{exe, u"-wait"_s, u"0"_s} << true << 0 << false << u""_s;
        QTest::newRow("wait last") << QStringList{exe, u"-wait"_s} << true << -1 << false << u""_s;
        // "-3" is read as the value of -wait and then rejected, so the result is the same -1 as
        // for a missing number and not -3.
        QTest::newRow("wait negative") << QStringList{exe, u"-wait"_s, u"-3"_s} << true << -1 << false << u""_s;
        QTest::newRow("wait not a number") << QStringList{exe, u"-wait"_s, u"soon"_s} << true << -1 << false << u""_s;
        QTest::newRow("scan") << QStringList{exe, u"-Scan"_s} << false << -1 << true << u""_s;
        QTest::newRow("long forms") << QStringList{exe, u"--scan"_s, u"--Wait"_s, u"7"_s} << true << 7 << true << u""_s;
        // The program's own switches take their value as the next argument. "-wait=3" is not split
        // at the equals sign, so Wait() stays false; only Qt's options may be joined, as
        // unknownSwitches_data() shows.
        QTest::newRow("joined value is no -wait") << QStringList{exe, u"-wait=3"_s} << false << -1 << false << u""_s;
    }
    void waitAndScan()
    {
        QFETCH(QStringList, args);
        const TStartPara p(args);
        QTEST(p.Wait(), "wait");
        QTEST(p.WaitSeconds(), "seconds");
        QTEST(p.Scan(), "scan");
        QTEST(p.Value(), "value");
    }

    // Every argument that starts with "-" and more is a known switch or a
    // switch's value; the first one that is neither is refused.
    void unknownSwitches_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("unknown");
        QTest::addColumn<QString>("answer");
        const QString exe = QStringLiteral("rouzel");
        const QString m = QStringLiteral("00:11:22:33:44:55");
        // A null QString compares equal to an empty one, so this stands for "nothing found"
        // whichever of the two UnknownSwitch() or Answer() returns.
        const QString none;
        QTest::newRow("none") << QStringList{exe} << none << none;
        // "Office" is a stray here, since "-fac" is not known to take a value, but UnknownSwitch()
        // reports only arguments with a dash. Strays are covered through Problem() in
        // refused_data().
        QTest::newRow("misspelt -fav") << QStringList{exe, u"-silent"_s, u"-fac"_s, u"Office"_s} << u"-fac"_s << none;
        QTest::newRow("misspelt -wait") << QStringList{exe, u"-fav"_s, u"Office"_s, u"-wiat"_s, u"5"_s} << u"-wiat"_s
                                        << none;
        QTest::newRow("the first is told") << QStringList{exe, u"-x"_s, u"-y"_s} << u"-x"_s << none;
        // The argument is reported whole, with the joined address, just as it was typed, and not
        // cut down to "-mac".
        QTest::newRow("joined value") << QStringList{exe, u"-mac="_s + m} << u"-mac="_s + m << none;
        // One or two leading dashes are accepted; a third makes it part of the name, and the name
        // "-silent" is not in the table.
        QTest::newRow("three dashes") << QStringList{exe, u"---silent"_s} << u"---silent"_s << none;
        QTest::newRow("two dashes alone") << QStringList{exe, u"--"_s} << u"--"_s << none;
        // A lone dash can be a value, standing for standard input after -password or -import, so
        // it is not counted as an unknown switch. Where no switch takes it, Problem() calls it an
        // unexpected argument.
        QTest::newRow("one dash alone is no switch") << QStringList{exe, u"-"_s} << none << none;
        QTest::newRow("any case, one or two dashes")
            << QStringList{exe, u"-SILENT"_s, u"--Scan"_s, u"--MAC"_s, m, u"-Fav"_s, u"x"_s, u"--wait"_s, u"3"_s}
            << none << none;
        // "-Office" is not reported because -fav consumes the argument that follows it. Without
        // that, a favourite whose name starts with a dash could not be started.
        QTest::newRow("a value that looks like a switch") << QStringList{exe, u"-fav"_s, u"-Office"_s} << none << none;
        QTest::newRow("a negative -wait") << QStringList{exe, u"-wait"_s, u"-3"_s} << none << none;
        QTest::newRow("a value that is a switch") << QStringList{exe, u"-mac"_s, u"-silent"_s} << none << none;
        // Unlike the flags in parse_data(), the search for unknown switches skips the first entry,
        // so a program called "-rouzel" does not refuse its own name.
        QTest::newRow("the program's own name") << QStringList{u"-rouzel"_s} << none << none;
        // Qt's options reach this list too, so their values have to be stepped over. "-x" is
        // unknown by itself, as in "the first is told", but here it is the value of -style and
        // goes unreported.
        QTest::newRow("Qt's options with their values")
            << QStringList{exe,        u"-style"_s,  u"-x"_s, u"-platform"_s, u"offscreen"_s, u"--stylesheet"_s,
                           u"a.qss"_s, u"-reverse"_s}
            << none << none;
        QTest::newRow("Qt's joined options")
            << QStringList{exe, u"-style=Windows"_s, u"--style=Fusion"_s, u"-qmljsdebugger=port:1"_s} << none << none;
        // Qt's option names are matched by exact case, while the program's own switches match in
        // any case. "-STYLE" is therefore unknown, although "-style" is not.
        QTest::newRow("Qt's options as Qt reads them")
            << QStringList{exe, u"-STYLE"_s, u"Windows"_s} << u"-STYLE"_s << none;
        // A missing value is reported only for the program's own switches; -platform at the end of
        // the line passes without complaint.
        QTest::newRow("Qt's option without its value") << QStringList{exe, u"-platform"_s} << none << none;
        // Answer() gives a bare name without dashes, and -h and --help share the name "help", so a
        // caller has one word to test for each answer.
        QTest::newRow("--help") << QStringList{exe, u"--help"_s} << none << u"help"_s;
        QTest::newRow("-h") << QStringList{exe, u"-mac"_s, m, u"-h"_s} << none << u"help"_s;
        QTest::newRow("--version") << QStringList{exe, u"--version"_s} << none << u"version"_s;
        // Of several answers the first on the line is kept, which is the opposite of -mac, where
        // the last one wins.
        QTest::newRow("the first answer") << QStringList{exe, u"--version"_s, u"--help"_s} << none << u"version"_s;
        // Answer() and UnknownSwitch() are filled independently, so seeing "help" does not mean
        // the line was accepted; Refused() has to be asked as well.
        QTest::newRow("an answer besides an unknown switch")
            << QStringList{exe, u"--help"_s, u"-fac"_s} << u"-fac"_s << "help";
    }
    void unknownSwitches()
    {
        QFETCH(QStringList, args);
        const TStartPara p(args);
        QTEST(p.UnknownSwitch(), "unknown");
        QTEST(p.Answer(), "answer");
    }

    // A line that would do less than it says, or something else, is refused
    // whole before anything is done, saying what is wrong; the usage helps
    // only with an argument nobody reads.
    void refused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("problem");
        // True in the rows whose problem is an unexpected argument or an unknown option, and false
        // for missing or bad values and for switches that clash.
        QTest::addColumn<bool>("unread");
        const QString exe = QStringLiteral("rouzel");
        const QString m = QStringLiteral("00:11:22:33:44:55");
        // These messages do not say what exactly was wrong with the value. Missing, empty,
        // non-numeric and out-of-range values share one text per switch, which is why the
        // constants are reused below.
        const QString needsMac = QStringLiteral("-mac needs an address");
        const QString needsName = QStringLiteral("-fav needs a name");
        const QString needsSeconds = QStringLiteral("-wait needs a number of seconds");
        const QString needsPort = QStringLiteral("-port needs a number from 0 to 65535");
        const QString needsProbe = QStringLiteral("-probe needs an address");
        // Arguments nobody reads.
        QTest::newRow("a bare MAC") << QStringList{exe, u"-silent"_s, m} << u"unexpected argument '%1'"_s.arg(m)
                                    << true;
        QTest::newRow("a word after -fav's name")
            << QStringList{exe, u"-fav"_s, u"Office"_s, u"Home"_s} << u"unexpected argument 'Home'"_s << true;
        QTest::newRow("one dash alone") << QStringList{exe, u"-"_s} << u"unexpected argument '-'"_s << true;
        QTest::newRow("an empty argument")
            << QStringList{exe, u"-silent"_s, u""_s} << u"unexpected argument ''"_s << true;
        // Unknown switches and strays are looked for in one pass, so the one further left is told:
        // "-x" stands before the address and wins.
        QTest::newRow("the first of an unknown switch and a stray")
            << QStringList{exe, u"-x"_s, m} << u"unknown option '-x'"_s << true;
        QTest::newRow("a stray beside --help")
            << QStringList{exe, u"--help"_s, u"please"_s} << u"unexpected argument 'please'"_s << true;
        // Values missing or bad, each as the step that uses it would find it.
        QTest::newRow("-mac last") << QStringList{exe, u"-silent"_s, u"-mac"_s} << needsMac << false;
        QTest::newRow("-mac empty") << QStringList{exe, u"-mac"_s, u""_s} << needsMac << false;
        // A known switch is not accepted as an address, so this counts as a missing value.
        // parse_data() has the same line with Value() "-silent": the scan records the text, and
        // the check behind Problem() turns it down.
        QTest::newRow("-mac before a switch") << QStringList{exe, u"-mac"_s, u"-silent"_s} << needsMac << false;
        QTest::newRow("-mac before --help") << QStringList{exe, u"--mac"_s, u"--help"_s} << needsMac << false;
        QTest::newRow("-mac short") << QStringList{exe, u"-mac"_s, u"00:11:22"_s}
                                    << u"MAC address string must be 17 characters long."_s << false;
        // The text has 17 characters and so passes the first length check. Its hyphens are not
        // removed the way colons are, so it is longer than the 12 characters expected after
        // cleaning and fails at the second.
        QTest::newRow("-mac with hyphens")
            << QStringList{exe, u"-mac"_s, u"00-11-22-33-44-55"_s}
            << u"MAC address string must be 12 characters long after cleaning."_s << false;
        // This address gets through both length checks, 17 characters as written and 12 without
        // the colons, so only the "g" is left to fail it.
        QTest::newRow("-mac not hexadecimal")
            << QStringList{exe, u"-mac"_s, u"00:11:22:33:44:5g"_s}
            << u"MAC address is empty or contains illegal characters after cleaning."_s << false;
        // Each -mac is checked, not just the one whose value is kept: "zz" is refused for its
        // length although the good address after it would win.
        QTest::newRow("a bad -mac overridden by a later one")
            << QStringList{exe, u"-mac"_s, u"zz"_s, u"-mac"_s, m} << u"MAC address string must be 17 characters long."_s
            << false;
        QTest::newRow("-fav last") << QStringList{exe, u"-silent"_s, u"-fav"_s} << needsName << false;
        QTest::newRow("-fav empty") << QStringList{exe, u"-fav"_s, u""_s} << needsName << false;
        QTest::newRow("-fav before a switch") << QStringList{exe, u"-fav"_s, u"-tray"_s} << needsName << false;
        QTest::newRow("-wait not a number")
            << QStringList{exe, u"-fav"_s, u"Office"_s, u"-wait"_s, u"abc"_s} << needsSeconds << false;
        QTest::newRow("-wait negative") << QStringList{exe, u"-wait"_s, u"-3"_s, u"-fav"_s, u"Office"_s} << needsSeconds
                                        << false;
        QTest::newRow("-wait last") << QStringList{exe, u"-fav"_s, u"Office"_s, u"-wait"_s} << needsSeconds << false;
        // The number is made of digits only but exceeds what a 32-bit int holds. It must be
        // refused and not wrap around to some other wait time.
        QTest::newRow("-wait too large") << QStringList{exe, u"-wait"_s, u"99999999999"_s} << needsSeconds << false;
        QTest::newRow("-port too large") << QStringList{exe, u"-mac"_s, m, u"-port"_s, u"70000"_s} << needsPort
                                         << false;
        QTest::newRow("-port not a number")
            << QStringList{exe, u"-mac"_s, m, u"-port"_s, u"nine"_s} << needsPort << false;
        // A single space is treated like a missing value, with the same message as 70000 or
        // "nine". The -host and -group rows refuse blank values too.
        QTest::newRow("-port empty") << QStringList{exe, u"-mac"_s, m, u"-port"_s, u" "_s} << needsPort << false;
        QTest::newRow("-port last") << QStringList{exe, u"-mac"_s, m, u"-port"_s} << needsPort << false;
        QTest::newRow("-host blank") << QStringList{exe, u"-mac"_s, m, u"-host"_s, u"  "_s}
                                     << u"-host needs an address or a host name"_s << false;
        QTest::newRow("-password last") << QStringList{exe, u"-mac"_s, m, u"-password"_s}
                                        << u"-password needs a SecureOn password"_s << false;
        // Three bytes lie between nothing and the shortest accepted form of four, so this is a
        // length error and not a bad digit; the pairs themselves are well formed.
        QTest::newRow("-password malformed")
            << QStringList{exe, u"-mac"_s, m, u"-password"_s, u"01:02:03"_s}
            << u"SecureOn password must be 4 or 6 bytes as hexadecimal pairs separated by ':' or '-' "
               u"(01:23:45:67:89:AB), or 4 bytes as an IPv4 address"_s
            << false;
        QTest::newRow("-probe last") << QStringList{exe, u"-probe"_s} << needsProbe << false;
        // -probe is stricter than -fav about its value: any argument with a leading dash is turned
        // away, even "-x", which is no known switch. The problem told is the missing address and
        // not an unknown option.
        QTest::newRow("-probe before a dash") << QStringList{exe, u"-probe"_s, u"-x"_s} << needsProbe << false;
        // An argument after the address that looks like an attempt at a MAC is reported as a bad
        // MAC and not as a second machine or a stray. The wording differs from that for -mac, so
        // the two texts are not interchangeable.
        QTest::newRow("-probe with a bad MAC") << QStringList{exe, u"-probe"_s, u"192.0.2.1"_s, u"00:11:22"_s}
                                               << u"MAC address must contain 17 characters!"_s << false;
        QTest::newRow("-probe with a word after its MAC that names no machine")
            << QStringList{exe, u"-probe"_s, u"192.0.2.1"_s, m, u"a;b"_s} << u"unexpected argument 'a;b'"_s << true;
        // A MAC belongs to the address just before it, and that address already has one. The
        // second is therefore an argument nobody reads, even though it is a well-formed MAC.
        QTest::newRow("-probe with two MACs in a row")
            << QStringList{exe, u"-probe"_s, u"192.0.2.1"_s, m, m} << u"unexpected argument '%1'"_s.arg(m) << true;
        QTest::newRow("-probe with a bad MAC after its second machine")
            << QStringList{exe, u"-probe"_s, u"192.0.2.1"_s, m, u"192.0.2.2"_s, u"00:11:22"_s}
            << u"MAC address must contain 17 characters!"_s << false;
        // Whether a switch belongs on the line is settled before its value is looked at. 70000 is
        // out of range for -port, but without -mac correcting the number would not help.
        QTest::newRow("a switch that does not belong, before its bad value")
            << QStringList{exe, u"-fav"_s, u"Office"_s, u"-port"_s, u"70000"_s} << u"-port works only with -mac"_s
            << false;
        // Arguments nobody reads come before bad values whatever their position: "zz" stands to
        // the left of "Office", yet the stray is told.
        QTest::newRow("a stray before a bad value")
            << QStringList{exe, u"-mac"_s, u"zz"_s, u"Office"_s} << u"unexpected argument 'Office'"_s << true;
        // Among bad values the leftmost is told, so -wait comes before -mac. "-x" is consumed as
        // the value of -mac; were it counted as an unknown option, it would be told first, as the
        // row above shows for a stray.
        QTest::newRow("the first fault is told")
            << QStringList{exe, u"-wait"_s, u"abc"_s, u"-mac"_s, u"-x"_s} << needsSeconds << false;
        // Switches of which one would be ignored.
        QTest::newRow("-mac and -fav") << QStringList{exe, u"-mac"_s, m, u"-fav"_s, u"Office"_s}
                                       << u"-mac and -fav cannot be combined"_s << false;
        // The pair is named in a fixed order with one dash each, not as typed, so this line gives
        // the same text as "-mac and -fav". "-silent and -scan" and "-scan and -probe" below show
        // the same.
        QTest::newRow("-fav and -mac, two dashes") << QStringList{exe, u"--fav"_s, u"Office"_s, u"--MAC"_s, m}
                                                   << u"-mac and -fav cannot be combined"_s << false;
        QTest::newRow("-host with -fav") << QStringList{exe, u"-fav"_s, u"Office"_s, u"-host"_s, u"192.0.2.1"_s}
                                         << u"-host works only with -mac"_s << false;
        QTest::newRow("-port with -fav") << QStringList{exe, u"-silent"_s, u"-fav"_s, u"Office"_s, u"-port"_s, u"7"_s}
                                         << u"-port works only with -mac"_s << false;
        // The password is well formed, four bytes, so the missing -mac is the one thing left to
        // refuse.
        QTest::newRow("-password alone") << QStringList{exe, u"-password"_s, u"01:02:03:04"_s}
                                         << u"-password works only with -mac"_s << false;
        QTest::newRow("-scan and -mac") << QStringList{exe, u"-scan"_s, u"-mac"_s, m}
                                        << u"-scan and -mac cannot be combined"_s << false;
        QTest::newRow("-silent and -scan")
            << QStringList{exe, u"-silent"_s, u"-scan"_s} << u"-scan and -silent cannot be combined"_s << false;
        QTest::newRow("-probe and -wait") << QStringList{exe, u"-probe"_s, u"192.0.2.1"_s, u"-wait"_s, u"5"_s}
                                          << u"-probe and -wait cannot be combined"_s << false;
        QTest::newRow("-scan and -probe") << QStringList{exe, u"-probe"_s, u"192.0.2.1"_s, u"-scan"_s}
                                          << u"-scan and -probe cannot be combined"_s << false;
        QTest::newRow("-shutdown alone") << QStringList{exe, u"-shutdown"_s} << u"-shutdown needs -fav NAME"_s << false;
        // -shutdown asks for -fav even when -mac names a machine, so the message is the one for
        // -shutdown alone and not one about two switches that clash.
        QTest::newRow("-shutdown with -mac")
            << QStringList{exe, u"-shutdown"_s, u"-mac"_s, m} << u"-shutdown needs -fav NAME"_s << false;
        // -fav goes with either of the two switches before it, so only -tray and -silent are at
        // odds and are named.
        QTest::newRow("-tray and -silent") << QStringList{exe, u"-tray"_s, u"-silent"_s, u"-fav"_s, u"Office"_s}
                                           << u"-tray and -silent cannot be combined"_s << false;
        QTest::newRow("-new-instance and -wait")
            << QStringList{exe, u"-new-instance"_s, u"-fav"_s, u"Office"_s, u"-wait"_s, u"5"_s}
            << u"-new-instance and -wait cannot be combined"_s << false;
        QTest::newRow("-tray and -shutdown") << QStringList{exe, u"-shutdown"_s, u"-fav"_s, u"Office"_s, u"-tray"_s}
                                             << u"-tray and -shutdown cannot be combined"_s << false;
        // The list for scripts reads only its own two switches.
        QTest::newRow("-list and -fav") << QStringList{exe, u"-list"_s, u"-fav"_s, u"Office"_s}
                                        << u"-list and -fav cannot be combined"_s << false;
        // -state before --LIST is fine, because the whole line is read before combinations are
        // judged; the clash is with -silent alone.
        QTest::newRow("-list and -silent") << QStringList{exe, u"--silent"_s, u"-state"_s, u"--LIST"_s}
                                           << u"-list and -silent cannot be combined"_s << false;
        QTest::newRow("-json alone") << QStringList{exe, u"-json"_s} << u"-json works only with -list"_s << false;
        QTest::newRow("-state with -fav")
            << QStringList{exe, u"-fav"_s, u"Office"_s, u"-state"_s} << u"-state works only with -list"_s << false;
        // Groups and repeated packets.
        const QString needsCount = QStringLiteral("-repeat needs a number of packets from 1 to 10");
        // Zero is a usable interval but not a usable count, so the two ranges start at different
        // numbers. The loops below test the values just outside each bound, and accepted_data()
        // the bounds themselves.
        const QString needsMs = QStringLiteral("-interval needs a number of milliseconds from 0 to 2000");
        QTest::newRow("-group without a name")
            << QStringList{exe, u"-silent"_s, u"-group"_s} << u"-group needs a group name"_s << false;
        QTest::newRow("-group blank") << QStringList{exe, u"-group"_s, u" "_s} << u"-group needs a group name"_s
                                      << false;
        QTest::newRow("-group and -mac") << QStringList{exe, u"-mac"_s, m, u"-group"_s, u"lab"_s}
                                         << u"-mac and -group cannot be combined"_s << false;
        QTest::newRow("-group and -fav") << QStringList{exe, u"-group"_s, u"lab"_s, u"-fav"_s, u"Office"_s}
                                         << u"-fav and -group cannot be combined"_s << false;
        // 0 and 11 sit one step outside 1 to 10, "2.5" is a number but not a whole one, and "" is
        // a value given but empty. "-1" is still taken as the value of -repeat and not as an
        // unknown option. The row name carries the value, so a failure shows which one it was.
        for (const char* count : {"0", "11", "-1", "two", "2.5", ""})
            QTest::newRow(qPrintable(u"-repeat "_s + QLatin1String(count)))
                << QStringList{exe, u"-mac"_s, m, u"-repeat"_s, QLatin1String(count)} << needsCount << false;
        for (const char* ms : {"-1", "2001", "soon", ""})
            QTest::newRow(qPrintable(u"-interval "_s + QLatin1String(ms)))
                << QStringList{exe, u"-mac"_s, m, u"-interval"_s, QLatin1String(ms)} << needsMs << false;
        QTest::newRow("-repeat without its value")
            << QStringList{exe, u"-mac"_s, m, u"-repeat"_s} << needsCount << false;
    }
    void refused()
    {
        QFETCH(QStringList, args);
        const TStartPara p(args);
        // This has to hold before the message is compared; a line that was wrongly accepted fails
        // here and not later on an empty text.
        QVERIFY(p.Refused());
        QTEST(p.Problem(), "problem");
        QTEST(p.ProblemIsUnread(), "unread");
    }

    // What a user, a script or a relay writes is taken; with two dashes too.
    void accepted_data()
    {
        QTest::addColumn<QStringList>("args");
        // What was read, written as words in the fixed order in which accepted() asks for them,
        // not in the order typed. A switch that turns up without being expected adds a word and
        // fails the row, so rows need not list what is absent.
        QTest::addColumn<QString>("read");
        const QString exe = QStringLiteral("rouzel");
        const QString m = QStringLiteral("00:11:22:33:44:55");
        QTest::newRow("none") << QStringList{exe} << u""_s;
        QTest::newRow("--silent --fav") << QStringList{exe, u"--silent"_s, u"--fav"_s, u"Office"_s}
                                        << u"silent fav=Office"_s;
        // Typed as fav, wait, silent, but expected as "silent fav=* wait=5", following the order
        // of the add() calls. The star is passed on as it stands.
        QTest::newRow("two dashes, any case")
            << QStringList{exe, u"--FAV"_s, u"*"_s, u"--Wait"_s, u"5"_s, u"--SILENT"_s} << u"silent fav=* wait=5"_s;
        QTest::newRow("--mac with its destination")
            << QStringList{exe,
                           u"--silent"_s,
                           u"--mac"_s,
                           m,
                           u"--host"_s,
                           u"192.0.2.255"_s,
                           u"--port"_s,
                           u"7"_s,
                           u"--password"_s,
                           u"01:02:03:04:05:06"_s}
            << u"silent mac=%1 host=192.0.2.255 port=7 password=01:02:03:04:05:06"_s.arg(m);
        QTest::newRow("a relay's wake") << QStringList{exe, u"-silent"_s, u"-mac"_s, m, u"-host"_s, u"host.lan"_s}
                                        << u"silent mac=%1 host=host.lan"_s.arg(m);
        // The dash is accepted as a value and handed back by Password() unchanged, so nothing is
        // read from standard input while the line is parsed.
        QTest::newRow("-password from standard input")
            << QStringList{exe, u"-silent"_s, u"-mac"_s, m, u"-password"_s, u"-"_s}
            << u"silent mac=%1 password=-"_s.arg(m);
        QTest::newRow("-password as an address") << QStringList{exe, u"-mac"_s, m, u"-password"_s, u"192.168.1.2"_s}
                                                 << u"mac=%1 password=192.168.1.2"_s.arg(m);
        // Zero is the lower bound of the port range. It has to be told apart from no port at all,
        // which Port() shows by a null string.
        QTest::newRow("-port 0") << QStringList{exe, u"-mac"_s, m, u"-port"_s, u"0"_s} << u"mac=%1 port=0"_s.arg(m);
        QTest::newRow("--probe") << QStringList{exe, u"--probe"_s, u"192.0.2.1"_s} << u"probe=192.0.2.1"_s;
        QTest::newRow("-probe with a MAC") << QStringList{exe, u"-probe"_s, u"192.0.2.1"_s, u"00-11-22-33-44-55"_s}
                                           << u"probe=192.0.2.1 00-11-22-33-44-55"_s;
        QTest::newRow("--scan") << QStringList{exe, u"--scan"_s} << u"scan"_s;
        // A wait of 0 still appears as "wait=0" because accepted() asks Wait() and not the number.
        // The row also shows -shutdown going with -wait when -fav names the machine.
        QTest::newRow("-shutdown -fav -wait")
            << QStringList{exe, u"--shutdown"_s, u"--fav"_s, u"Office"_s, u"--wait"_s, u"0"_s}
            << u"shutdown fav=Office wait=0"_s;
        QTest::newRow("-tray -new-instance -mac")
            << QStringList{exe, u"--tray"_s, u"--new-instance"_s, u"-mac"_s, m} << u"tray new-instance mac=%1"_s.arg(m);
        // A dash alone does not disqualify a name: "-Office" is no known switch and is taken,
        // whereas "-tray" in the same place is refused in refused_data().
        QTest::newRow("a name that starts with a dash")
            << QStringList{exe, u"-fav"_s, u"-Office"_s} << u"fav=-Office"_s;
        QTest::newRow("-silent -wait") << QStringList{exe, u"-silent"_s, u"-wait"_s, u"3"_s} << u"silent wait=3"_s;
        QTest::newRow("the later -mac") << QStringList{exe, u"-mac"_s, u"66:77:88:99:AA:BB"_s, u"-mac"_s, m}
                                        << u"mac=%1"_s.arg(m);
        // A request for help does not cancel the start beside it. Both are reported, and the
        // caller has to decide which goes first.
        QTest::newRow("an answer beside a start")
            << QStringList{exe, u"-mac"_s, m, u"--help"_s} << u"mac=%1 answer=help"_s.arg(m);
        // Qt's options and their values leave no trace in the expected text: they are neither
        // refused as strays nor mixed into Value().
        QTest::newRow("Qt's options and their values")
            << QStringList{exe, u"-fav"_s, u"Office"_s, u"-style"_s, u"Fusion"_s, u"-platform"_s, u"offscreen"_s}
            << u"fav=Office"_s;
        // Groups and repeated packets.
        QTest::newRow("-silent -group -wait")
            << QStringList{exe, u"-silent"_s, u"-GROUP"_s, u" lab "_s, u"-wait"_s, u"5"_s}
            << u"silent wait=5 group=lab"_s;
        QTest::newRow("-mac -repeat -interval")
            << QStringList{exe, u"-mac"_s, m, u"--repeat"_s, u"5"_s, u"-interval"_s, u"1000"_s}
            << u"mac=%1 repeat=5 interval=1000"_s.arg(m);
        // 10 is the highest count and 0 the lowest interval allowed; the next row has the opposite
        // ends, 1 and 2000.
        QTest::newRow("the bounds") << QStringList{exe,     u"-fav"_s,      u"*"_s, u"-repeat"_s,
                                                   u"10"_s, u"-interval"_s, u"0"_s}
                                    << u"fav=* repeat=10 interval=0"_s;
        QTest::newRow("-repeat 1, -interval 2000")
            << QStringList{exe, u"-group"_s, u"lab"_s, u"-repeat"_s, u"1"_s, u"-interval"_s, u"2000"_s}
            << u"group=lab repeat=1 interval=2000"_s;
    }
    void accepted()
    {
        QFETCH(QStringList, args);
        const TStartPara p(args);
        // The problem is printed on failure, so a line that was wrongly refused also says why.
        QVERIFY2(!p.Refused(), qPrintable(p.Problem()));
        // A line that is taken must leave no problem text behind, so the two accessors cannot
        // disagree.
        QCOMPARE(p.Problem(), QString());
        QStringList read;
        // Both arguments are worked out before the call, so each accessor is also asked when its
        // switch is absent and must cope with that. Without -wait, for instance, "wait=-1" is
        // built and then dropped.
        const auto add = [&read](bool aGiven, const QString& aText) {
            if (aGiven)
                read.append(aText);
        };
        add(p.Silent(), u"silent"_s);
        add(p.Scan(), u"scan"_s);
        add(p.Shutdown(), u"shutdown"_s);
        add(p.Tray(), u"tray"_s);
        add(p.NewInstance(), u"new-instance"_s);
        add(p.Mac(), u"mac="_s + p.Value());
        add(p.Favourite(), u"fav="_s + p.Value());
        add(p.Wait(), u"wait="_s + QString::number(p.WaitSeconds()));
        // A null string means the switch was not given. Testing for an empty one would hide a
        // value that was given but came through empty.
        add(!p.Host().isNull(), u"host="_s + p.Host());
        add(!p.Port().isNull(), u"port="_s + p.Port());
        add(!p.Password().isNull(), u"password="_s + p.Password());
        add(p.Probe(), u"probe="_s + p.ProbeAddress() + (p.ProbeMac().isEmpty() ? u""_s : u' ' + p.ProbeMac()));
        add(!p.Answer().isEmpty(), u"answer="_s + p.Answer());
        add(p.Group(), u"group="_s + p.GroupName());
        // A valid count starts at 1, so a positive number is enough to show that -repeat was
        // given.
        add(p.RepeatCount() > 0, u"repeat="_s + QString::number(p.RepeatCount()));
        // Here zero has to count as given, since it is a valid interval; testing for a positive
        // number would lose "interval=0" in the row "the bounds".
        add(p.IntervalMs() >= 0, u"interval="_s + QString::number(p.IntervalMs()));
        QTEST(read.join(u' '), "read");
    }

    // -probe for several machines: each address, with the MAC that follows it.
    void probeMachines_data()
    {
        QTest::addColumn<QStringList>("args");
        // Each machine is written as address, slash, MAC, and the slash stays when there is no
        // MAC. A MAC that slipped to the neighbouring address would thus show up as a difference.
        QTest::addColumn<QString>("machines");
        const QString exe = u"rouzel"_s, m = u"00:11:22:33:44:55"_s, n = u"00-11-22-33-44-66"_s;
        QTest::newRow("one") << QStringList{exe, u"-probe"_s, u"192.0.2.1"_s} << u"192.0.2.1/"_s;
        QTest::newRow("one with its MAC")
            << QStringList{exe, u"-probe"_s, u"192.0.2.1"_s, m} << u"192.0.2.1/%1"_s.arg(m);
        QTest::newRow("pairs") << QStringList{exe, u"-probe"_s, u"192.0.2.1"_s, m, u"192.0.2.2"_s, n}
                               << u"192.0.2.1/%1 192.0.2.2/%2"_s.arg(m, n);
        // Three machines result: "host.lan" is no MAC and so begins a new one, leaving the first
        // without. The colons of "fe80::1%eth0" do not make it a MAC either. Its percent sign is
        // no placeholder for arg(), which replaces only a percent sign followed by a digit.
        QTest::newRow("a MAC left out between")
            << QStringList{exe, u"-probe"_s, u"192.0.2.1"_s, u"host.lan"_s, m, u"fe80::1%eth0"_s}
            << u"192.0.2.1/ host.lan/%1 fe80::1%eth0/"_s.arg(m);
        // Machines are kept as a list in the order typed and not looked up by address, so the same
        // address with two MACs stays two entries.
        QTest::newRow("the same address twice") << QStringList{exe, u"-probe"_s, u"192.0.2.1"_s, m, u"192.0.2.1"_s, n}
                                                << u"192.0.2.1/%1 192.0.2.1/%2"_s.arg(m, n);
    }
    void probeMachines()
    {
        QFETCH(QStringList, args);
        const TStartPara p(args);
        QVERIFY2(!p.Refused(), qPrintable(p.Problem()));
        QStringList read;
        for (const auto& [address, mac] : p.ProbeMachines())
            read.append(address + u'/' + mac);
        QTEST(read.join(u' '), "machines");
    }

    // The problem is told in the language chosen after the scan, as a start
    // chooses the stored one only once it knows it must refuse.
    void problemInTheLanguageOfTheMoment()
    {
        // The line is parsed while English is active and the language is changed before Problem()
        // is called. If the text were fixed in the constructor, it would come out in English here.
        const TStartPara p(QStringList{u"rouzel"_s, u"-mac"_s, u"00:11:22:33:44:55"_s, u"-fav"_s, u"Office"_s});
        UseLanguage(QStringLiteral("de"));
        QCOMPARE(p.Problem(), u"-mac und -fav lassen sich nicht zusammen angeben"_s);
    }

    // The bash completion and the man page offer exactly the switches the table knows.
    void switchesDocumented()
    {
        // The check runs both ways: each word the completion offers must be found by FindSwitch(),
        // and each switch in the table, except Qt's, must appear in the completion, on the page
        // and in its synopsis. A new switch therefore has to be added in all those places.
        QFile completion(QStringLiteral(ROUZEL_SOURCE_DIR "/resources/completion/rouzel"));
        QVERIFY(completion.open(QIODevice::ReadOnly));
        const QString script = QString::fromUtf8(completion.readAll());
        // The list is taken up to the first closing parenthesis, so no word in it may contain one.
        const QRegularExpressionMatch offered =
            QRegularExpression(QStringLiteral("_rouzel_switches=\\(([^)]*)\\)")).match(script);
        QVERIFY(offered.hasMatch());
        // Only spaces separate the words. A line break within the parentheses would stay attached
        // to its neighbours and make them a word FindSwitch() does not know.
        const QStringList words = offered.captured(1).split(u' ', Qt::SkipEmptyParts);
        for (const QString& word : words)
            QVERIFY2(FindSwitch(word), qPrintable(word));
        QFile man(QStringLiteral(ROUZEL_SOURCE_DIR "/docs/rouzel.1"));
        QVERIFY(man.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(man.readAll());
        // Cuts out what lies between the synopsis heading and the next section heading. Without
        // that heading the result is empty, and the first switch then fails the synopsis check.
        const QString synopsis = page.section(QStringLiteral(".SH SYNOPSIS"), 1).section(QStringLiteral(".SH "), 0, 0);
        for (const TSwitch& known : KnownSwitches) {
            // Qt's options are in the table so that they are not refused, but they are not the
            // program's own and need no mention in its documentation.
            if (known.Kind == TSwitchKind::Qt)
                continue;
            const QString name = known.Name.toString();
            // Answers with more than one letter are documented with two dashes and everything else
            // with one: "help" becomes "--help", "h" becomes "-h" and "fav" becomes "-fav".
            const QString dashed =
                (name.size() > 1 && known.Kind == TSwitchKind::Answer ? QStringLiteral("--") : QStringLiteral("-")) +
                name;
            QVERIFY2(words.contains(dashed), qPrintable(dashed));
            // The page source writes each hyphen of a switch as a backslash and a hyphen, so
            // "-new-instance" is looked for as "\-new\-instance". The replacement works in place,
            // hence the copy: the plain form is still needed for the messages.
            const QString written = QString(dashed).replace(u'-', QStringLiteral("\\-"));
            QVERIFY2(page.contains(written), qPrintable(dashed));
            QVERIFY2(synopsis.contains(written), qPrintable(u"synopsis: "_s + dashed));
        }
    }

    void trayAndNewInstance_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("newInstance");
        // Stays empty for -tray and -new-instance, which take no value; "Office" in the third row
        // belongs to -fav.
        QTest::addColumn<QString>("value");
        const QString exe = QStringLiteral("rouzel");
        QTest::newRow("none") << QStringList{exe} << false << false << "";
        QTest::newRow("tray") << QStringList{exe, u"-TRAY"_s} << true << false << u""_s;
        QTest::newRow("new instance with fav")
            << QStringList{exe, u"-new-instance"_s, u"-fav"_s, u"Office"_s} << false << true << u"Office"_s;
        QTest::newRow("both") << QStringList{exe, u"-tray"_s, u"-New-Instance"_s} << true << true << u""_s;
        QTest::newRow("long forms") << QStringList{exe, u"--tray"_s, u"--new-instance"_s} << true << true << u""_s;
        // Names must match in full: one letter too many or a missing inner hyphen is enough for
        // the flags to stay false.
        QTest::newRow("not recognised") << QStringList{exe, u"-trays"_s, u"-newinstance"_s} << false << false << u""_s;
    }
    void trayAndNewInstance()
    {
        QFETCH(QStringList, args);
        const TStartPara p(args);
        QTEST(p.Tray(), "tray");
        QTEST(p.NewInstance(), "newInstance");
        QTEST(p.Value(), "value");
    }

    // Lists of machines: -import with -format, -export with -fav and
    // -with-passwords, and nothing else beside either.
    void listSwitches_data()
    {
        QTest::addColumn<QStringList>("args");
        // Holds either what was read or "refused: " and the problem, so accepted and refused lines
        // share one table.
        QTest::addColumn<QString>("read");
        const QString exe = QStringLiteral("rouzel");
        QTest::newRow("-import a file") << QStringList{exe, u"-import"_s, u"list.csv"_s} << u"import=list.csv"_s;
        // The format comes back in lower case, "scan" for "SCAN", while the dash for standard
        // input is handed on as the file name.
        QTest::newRow("-import standard input, -format")
            << QStringList{exe, u"--Import"_s, u"-"_s, u"-format"_s, u"SCAN"_s} << u"import=- format=SCAN"_s;
        QTest::newRow("-export, -fav, -with-passwords")
            << QStringList{exe, u"-export"_s, u"json"_s, u"-fav"_s, u"Office"_s, u"--with-passwords"_s}
            << u"export=json fav=Office passwords"_s;
        QTest::newRow("-import alone") << QStringList{exe, u"-import"_s}
                                       << u"refused: -import needs a file (-: standard input)"_s;
        QTest::newRow("-format unknown") << QStringList{exe, u"-import"_s, u"a"_s, u"-format"_s, u"xml"_s}
                                         << u"refused: -format needs ethers, wakeonlan, csv, json or scan"_s;
        // "scan" is a format that can be read but not written, so -format takes it and -export
        // does not.
        QTest::newRow("-export scan") << QStringList{exe, u"-export"_s, u"scan"_s}
                                      << u"refused: -export needs csv, ethers or json"_s;
        QTest::newRow("-format without -import")
            << QStringList{exe, u"-format"_s, u"csv"_s} << u"refused: -format works only with -import"_s;
        // -import is present, so the clash with it is told, and not that -with-passwords works
        // only with -export; the next row, with the switch alone, gets that text.
        QTest::newRow("-with-passwords without -export")
            << QStringList{exe, u"-import"_s, u"a"_s, u"-with-passwords"_s}
            << u"refused: -import and -with-passwords cannot be combined"_s;
        QTest::newRow("-with-passwords alone")
            << QStringList{exe, u"-with-passwords"_s} << u"refused: -with-passwords works only with -export"_s;
        QTest::newRow("-import with -mac") << QStringList{exe, u"-import"_s, u"a"_s, u"-mac"_s, u"00:11:22:33:44:55"_s}
                                           << u"refused: -import and -mac cannot be combined"_s;
        QTest::newRow("-export with -wait") << QStringList{exe, u"-export"_s, u"csv"_s, u"-wait"_s, u"3"_s}
                                            << u"refused: -export and -wait cannot be combined"_s;
        QTest::newRow("-import with -export") << QStringList{exe, u"-import"_s, u"a"_s, u"-export"_s, u"csv"_s}
                                              << u"refused: -import and -export cannot be combined"_s;
    }
    void listSwitches()
    {
        QFETCH(QStringList, args);
        const TStartPara p(args);
        QStringList read;
        if (p.Refused()) {
            // QTEST looks the column up by the type of its first argument, so the joined text is
            // made a QString outright.
            QTEST(QString(u"refused: "_s + p.Problem()), "read");
            // A refused line is finished here: its row expects the problem only, and anything read
            // from the rest would be compared as a second, different text.
            return;
        }
        if (p.Import())
            read.append(u"import="_s + p.ImportFile());
        if (!p.Format().isEmpty())
            read.append(u"format="_s + p.Format());
        if (p.Export())
            read.append(u"export="_s + p.ExportFormat());
        if (p.Favourite())
            read.append(u"fav="_s + p.Value());
        if (p.WithPasswords())
            read.append(u"passwords"_s);
        QTEST(read.join(u' '), "read");
    }

    void processCommandLine()
    {
        // Byte arrays are used because argv needs writable characters, which string literals do
        // not give. They live until the end of the test, past the last use of the parser.
        QByteArray a0("rouzel"), a1("-silent"), a2("-mac"), a3("00:11:22:33:44:55");
        char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data()};
        // Has to come before the parser is built, as a TStartPara without arguments takes its line
        // from here. The array has no closing null pointer, so the count must match its four
        // entries.
        TStartPara::SetCommandLine(4, argv);
        const TStartPara p;
        QVERIFY(p.Silent());
        QVERIFY(p.Mac());
        QCOMPARE(p.Value(), QStringLiteral("00:11:22:33:44:55"));
    }
};

// No application object is created, which the parser does not need: the tests hand it their lines
// directly. The moc output has to be included after the class, because a class with Q_OBJECT
// defined in a source file gets its meta-object code, and with it the list of test slots, from
// there.
QTEST_APPLESS_MAIN(TestStartPara)
#include "test_uStartPara.moc"
