/*
 * Checks how FavouriteFromInput turns the texts of the favourite dialog into a favourite. Each
 * test starts from an input that passes, changes the fields of interest, and looks either at the
 * favourite returned or at the exception thrown. The conversion takes an existing favourite as its
 * base, validates the fields in a fixed order and asks an optional callback about the name at the
 * end. Data rows name their field as text, and Field and Stored map that text to the input and to
 * the result.
 */
#include "core/session/FavouriteInput.h"

#include "ExpectException.h"
#include "platform/text/TimeText.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A dialog whose every field passes.
TFavouriteInput Acceptable()
{
    // Sets the name and the MAC and leaves the rest at its defaults, which therefore have to pass
    // too. A refusal in a test then comes from what that test changed.
    TFavouriteInput input;
    input.Name = u"Office"_s;
    input.Mac = u"00:11:22:33:44:55"_s;
    return input;
}

// The field of aInput the test rows name.
QString& Field(TFavouriteInput& aInput, const QString& aName)
{
    // Returns a reference, so a test can assign to the field through it. A field added here for
    // fieldsAsStored needs its counterpart in Stored.
    if (aName == u"Name")
        return aInput.Name;
    if (aName == u"Mac")
        return aInput.Mac;
    if (aName == u"Host")
        return aInput.Host;
    if (aName == u"Port")
        return aInput.Port;
    if (aName == u"Password")
        return aInput.Password;
    if (aName == u"Address")
        return aInput.Address;
    if (aName == u"Relay")
        return aInput.Relay;
    if (aName == u"Shutdown")
        return aInput.Shutdown;
    if (aName == u"ShutdownCommand")
        return aInput.ShutdownCommand;
    // A misspelt field name in a row ends the program at once instead of testing the wrong field.
    // qFatal does not return, so no return value is needed here.
    qFatal("no field %s", qPrintable(aName));
}

// What the favourite holds for the field the rows name.
QString Stored(const TRouzelFavouriteItem& aItem, const QString& aName)
{
    if (aName == u"Name")
        return aItem.Name();
    if (aName == u"Mac")
        return aItem.MAC();
    if (aName == u"Host")
        return aItem.Host();
    // The port is optional in the favourite. No port becomes an empty text, while a stored port 0
    // would read "0", so the two stay distinguishable.
    if (aName == u"Port")
        return aItem.Port() ? QString::number(*aItem.Port()) : QString();
    if (aName == u"Password")
        return aItem.Password();
    if (aName == u"Address")
        return aItem.Address();
    if (aName == u"Relay")
        return aItem.Relay();
    if (aName == u"Shutdown")
        return aItem.Shutdown();
    if (aName == u"ShutdownCommand")
        return aItem.ShutdownCommand();
    qFatal("no field %s", qPrintable(aName));
}

// %1 takes the name of the field, Relay or Shutdown; both share the rest of the message.
const QString SshMessage = u"%1 must be an ssh destination (user@host, a Host from ~/.ssh/config or "
                           "ssh://user@host:port), without spaces and not starting with \"-\"."_s;

} // namespace

// OK in the favourite dialog: which fields are trimmed, which refusal comes
// first, the schedule to the minute, and what the dialog does not show.
class TestFavouriteInput : public QObject
{
    Q_OBJECT

private slots:
    void fieldsAsStored_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // The name and the MAC are taken exactly as typed. For the name, the blanks are part of
        // what gets stored and of what the name check is given.
        QTest::newRow("name kept with its blanks") << "Name"
                                                   << " Office "
                                                   << " Office ";
        // Dashes pass as separators, and mixed case is neither refused nor made uniform.
        QTest::newRow("MAC kept as written") << "Mac"
                                             << "aa-BB-cc-DD-ee-FF"
                                             << "aa-BB-cc-DD-ee-FF";
        QTest::newRow("host trimmed") << "Host"
                                      << "  pc.lan\t"
                                      << "pc.lan";
        // Three blanks trim down to nothing, which is accepted as no host.
        QTest::newRow("empty host") << "Host"
                                    << "   "
                                    << "";
        QTest::newRow("port") << "Port"
                              << "9"
                              << "9";
        // Blanks alone count as an empty field and not as a wrong number, so the favourite ends up
        // without a port.
        QTest::newRow("blank port is none") << "Port"
                                            << "  "
                                            << "";
        QTest::newRow("password kept as written") << "Password"
                                                  << "01-23-45-67"
                                                  << "01-23-45-67";
        QTest::newRow("address trimmed") << "Address"
                                         << " 192.0.2.7 "
                                         << "192.0.2.7";
        QTest::newRow("address name trimmed") << "Address"
                                              << "\tpc.lan  "
                                              << "pc.lan";
        QTest::newRow("relay trimmed") << "Relay"
                                       << "  admin@gw.lan "
                                       << "admin@gw.lan";
        // Trimming covers line breaks and tabs as well as blanks, as can come along with pasted
        // text.
        QTest::newRow("shutdown trimmed") << "Shutdown"
                                          << " root@pc.lan\n"
                                          << "root@pc.lan";
        QTest::newRow("command trimmed") << "ShutdownCommand"
                                         << "  sudo poweroff  "
                                         << "sudo poweroff";
        // Only the ends are trimmed. The two blanks inside stay, since collapsing them could
        // change the meaning of a quoted argument in a shell command.
        QTest::newRow("command's inner blanks kept") << "ShutdownCommand"
                                                     << "shutdown  -h now"
                                                     << "shutdown  -h now";
    }
    void fieldsAsStored()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        TFavouriteInput input = Acceptable();
        // One field differs from the accepted input, and the same name picks the stored value, so
        // each row tests a single field.
        Field(input, field) = typed;
        QCOMPARE(Stored(FavouriteFromInput(TRouzelFavouriteItem(), input), field), stored);
    }

    void refusals_data()
    {
        // fields and texts run in parallel: the text at an index goes into the field at the same
        // index, so both lists need the same length.
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("message");
        const QString length = u"MAC address must contain 17 characters!"_s;
        const QString port = u"Port must be a number from 0 to 65535, or empty"_s;
        QTest::newRow("empty MAC") << QStringList{u"Mac"_s} << QStringList{QString()} << length;
        // The leading blank makes 18 characters. The MAC is not trimmed first, so this is refused
        // for its length.
        QTest::newRow("MAC with a blank before")
            << QStringList{u"Mac"_s} << QStringList{u" 00:11:22:33:44:55"_s} << length;
        // 17 characters long, so it passes the length check and is refused for the two letters G,
        // which are no hexadecimal digits.
        QTest::newRow("MAC with a wrong digit") << QStringList{u"Mac"_s} << QStringList{u"00:11:22:33:44:GG"_s}
                                                << u"MAC address contains wrong characters!"_s;
        QTest::newRow("password of 3 bytes")
            << QStringList{u"Password"_s} << QStringList{u"01:23:45"_s}
            << u"SecureOn password must be 4 or 6 bytes as hexadecimal pairs separated by ':' or '-' "
               "(01:23:45:67:89:AB), or 4 bytes as an IPv4 address"_s;
        // One above the largest port, 65535.
        QTest::newRow("port too large") << QStringList{u"Port"_s} << QStringList{u"65536"_s} << port;
        QTest::newRow("port not a number") << QStringList{u"Port"_s} << QStringList{u"nine"_s} << port;
        // The message quotes the address without its outer blanks, so trimming happens before the
        // check and before the text is built.
        QTest::newRow("address named trimmed")
            << QStringList{u"Address"_s} << QStringList{u"  not/an.address "_s}
            << u"The machine's address must be an IP address or a host name: not/an.address"_s;
        // Once trimmed, the text starts with a dash, and ssh would read it as an option instead of
        // a destination.
        QTest::newRow("relay as an option")
            << QStringList{u"Relay"_s} << QStringList{u" -oProxyCommand=x"_s} << SshMessage.arg(u"Relay"_s);
        QTest::newRow("relay of two words")
            << QStringList{u"Relay"_s} << QStringList{u"admin@gw lan"_s} << SshMessage.arg(u"Relay"_s);
        QTest::newRow("shutdown as an option")
            << QStringList{u"Shutdown"_s} << QStringList{u"-x"_s} << SshMessage.arg(u"Shutdown"_s);
        // With several wrong, the first in the dialog's order is named.
        QTest::newRow("MAC before port") << QStringList{u"Port"_s, u"Mac"_s} << QStringList{u"x"_s, QString()}
                                         << length;
        // Both fields are wrong, and the port is filled in first. The password is named all the
        // same, so the order of the checks decides and not the order of assignment.
        QTest::newRow("password before port")
            << QStringList{u"Port"_s, u"Password"_s} << QStringList{u"x"_s, u"1"_s}
            << u"SecureOn password must be 4 or 6 bytes as hexadecimal pairs separated by ':' or '-' "
               "(01:23:45:67:89:AB), or 4 bytes as an IPv4 address"_s;
        // Taken together, these rows fix the order in part: the MAC and the password come before
        // the port, the port before the address, and the relay before the shutdown.
        QTest::newRow("port before address")
            << QStringList{u"Address"_s, u"Port"_s} << QStringList{u"a b"_s, u"-1"_s} << port;
        QTest::newRow("relay before shutdown")
            << QStringList{u"Shutdown"_s, u"Relay"_s} << QStringList{u"-a"_s, u"-b"_s} << SshMessage.arg(u"Relay"_s);
    }
    void refusals()
    {
        QFETCH(QStringList, fields);
        QFETCH(QStringList, texts);
        QFETCH(QString, message);
        TFavouriteInput input = Acceptable();
        // Writes all the wrong texts before the single conversion, so that rows with two fields
        // have both errors present at once.
        for (qsizetype i = 0; i < fields.size(); ++i)
            Field(input, fields[i]) = texts[i];
        bool nameChecked = false;
        // Type and message must both match. The callback accepts the name and merely records that
        // it was called.
        VERIFY_THROWS_MESSAGE(
            ERouzelFavouriteException, message,
            FavouriteFromInput(TRouzelFavouriteItem(), input, [&](const QString&) { nameChecked = true; }));
        // A taken name is told only once the fields pass.
        QVERIFY(!nameChecked);
    }

    // The name is asked about last, as typed, and its refusal is the one shown.
    void nameCheck()
    {
        TFavouriteInput input = Acceptable();
        input.Name = u" Büro "_s;
        QString asked;
        // The callback returns without throwing, which counts as consent, so this call has to
        // succeed. What it was given is kept for the comparison.
        FavouriteFromInput(TRouzelFavouriteItem(), input, [&](const QString& aName) { asked = aName; });
        QCOMPARE(asked, u" Büro "_s);
        // An exception from the callback has to reach the caller with its text unchanged.
        VERIFY_THROWS_MESSAGE(ERouzelFavouriteException, u"taken"_s,
                              FavouriteFromInput(TRouzelFavouriteItem(), input,
                                                 [](const QString&) { throw ERouzelFavouriteException(u"taken"_s); }));
    }

    void scheduleToTheMinute_data()
    {
        QTest::addColumn<QTime>("typed");
        QTest::addColumn<QTime>("stored");
        // Cut off and not rounded: 07:30:45 is nearer to 07:31 but has to become 07:30.
        QTest::newRow("seconds dropped") << QTime(7, 30, 45) << QTime(7, 30);
        QTest::newRow("milliseconds dropped") << QTime(7, 30, 0, 999) << QTime(7, 30);
        // Rounding up here would leave the day altogether, so this row shows most clearly that the
        // time is cut down to 23:59.
        QTest::newRow("last second of the day") << QTime(23, 59, 59, 999) << QTime(23, 59);
        QTest::newRow("midnight") << QTime(0, 0, 30) << QTime(0, 0);
        QTest::newRow("on the minute") << QTime(18, 5) << QTime(18, 5);
    }
    void scheduleToTheMinute()
    {
        QFETCH(QTime, typed);
        QFETCH(QTime, stored);
        TFavouriteInput input = Acceptable();
        input.Schedule = typed;
        input.SendOnSchedule = true;
        const TRouzelFavouriteItem item = FavouriteFromInput(TRouzelFavouriteItem(), input);
        // The first comparison reads well when it fails. The second compares the stored fraction
        // itself, so a remainder of seconds that the conversion back might hide would still be
        // found.
        QCOMPARE(FractionToTime(item.Schedule()), stored);
        QCOMPARE(item.Schedule(), TimeToFraction(stored));
        QVERIFY(item.SendOnSchedule());
        // The two switches are independent: turning on the schedule must not turn on sending at
        // the start.
        QVERIFY(!item.SendOnStart());
    }

    // Groups and the packet count left out of the input: OK keeps them.
    void keepsWhatTheDialogDoesNotShow()
    {
        // The base has a value in fields of both kinds: groups and count, which the input leaves
        // unset, and a host, which the input holds as empty.
        TRouzelFavouriteItem favourite(u"Old"_s);
        favourite.SetGroups({u"Lab"_s, u"Night"_s});
        favourite.SetRepeat(3);
        favourite.SetHost(u"old.lan"_s);
        // Groups and Repeat are not assigned here, and that differs from assigning an empty text
        // or 0, which the "emptied" row of groupsAndCount uses to clear them.
        TFavouriteInput input = Acceptable();
        input.SendOnStart = true;
        const TRouzelFavouriteItem item = FavouriteFromInput(favourite, input);
        QCOMPARE(item.Name(), u"Office"_s);
        // Both come from the base favourite, while the name above comes from the input.
        QCOMPARE(item.Groups(), QStringList({u"Lab"_s, u"Night"_s}));
        QCOMPARE(item.Repeat(), std::optional<int>(3));
        // An emptied field is emptied, not kept.
        QCOMPARE(item.Host(), QString());
        // Checked along with the kept values, so that returning the base unchanged could not pass.
        QVERIFY(item.SendOnStart());
        // The favourite handed in is left as it was.
        QCOMPARE(favourite.Name(), u"Old"_s);
        QCOMPARE(favourite.Host(), u"old.lan"_s);
    }

    // As the dialog shows them: groups typed with commas, a count of 0 for the settings' own.
    void groupsAndCount_data()
    {
        QTest::addColumn<QString>("groups");
        QTest::addColumn<int>("repeat");
        QTest::addColumn<QStringList>("storedGroups");
        QTest::addColumn<int>("storedRepeat"); // 0: none of its own
        // Split at the commas this gives " lab", " ", "Office" and "LAB ". Trimming leaves one
        // empty entry, which is dropped, and "LAB" repeats "lab" apart from case, so the first
        // spelling stays and two groups remain.
        QTest::newRow("tidied") << u" lab, ,Office,LAB "_s << 4 << QStringList{u"lab"_s, u"Office"_s} << 4;
        // An empty text and a count of 0 are values given on purpose, so they remove the base's
        // group and its count.
        QTest::newRow("emptied") << QString() << 0 << QStringList() << 0;
    }
    void groupsAndCount()
    {
        QFETCH(QString, groups);
        QFETCH(int, repeat);
        // Starts with a group and a count that neither row expects, so a value merely kept from
        // the base would fail.
        TRouzelFavouriteItem favourite(u"Old"_s);
        favourite.SetGroups({u"Night"_s});
        favourite.SetRepeat(3);
        TFavouriteInput input = Acceptable();
        input.Groups = groups;
        input.Repeat = repeat;
        const TRouzelFavouriteItem item = FavouriteFromInput(favourite, input);
        // QTEST compares with the column of that name in the current row.
        QTEST(item.Groups(), "storedGroups");
        // A favourite without a count of its own is read as 0, since the column holds plain
        // numbers.
        QTEST(item.Repeat().value_or(0), "storedRepeat");
    }
};

// A QCoreApplication is enough because the dialog's contents are passed as plain values and no
// window is opened.
QTEST_GUILESS_MAIN(TestFavouriteInput)
#include "test_FavouriteInput.moc"
