/*
 * Derives the socket's folder and file name from the environment and the settings folder, and
 * turns a start's request into a short text message and back. The sending side passes its start
 * parameters through HandOverOf and the result through EncodeHandOver. The receiving side calls
 * DecodeHandOver, where size, encoding, first and last line and the order of the options are
 * checked before a result comes back. Encoder and decoder must change together, and no state is
 * kept between calls.
 */
#include "core/session/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <utility>

namespace {
const QByteArray FirstLine = QByteArrayLiteral("rouzel-hand-over 1");
const QByteArray ShowLine = QByteArrayLiteral("show");
const QByteArray EndLine = QByteArrayLiteral("end");

bool PrintableValue(const QString& aValue)
{
    // The length counts UTF-16 units, each at most three bytes in UTF-8: 2047 units take up to
    // 6141 bytes, which leaves room for the other lines within MaxHandOverBytes.
    if (aValue.isEmpty() || aValue.size() > MaxHandOverValue)
        return false;
    // Control characters include the tab and the line break that separate the message's parts, so
    // a second tab on a line is refused here as part of the value.
    for (const QChar c : aValue)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            return false;
    return true;
}
} // namespace

QString InstanceSocketName(const QString& aConfigDirectory)
{
    // The folder as the file system names it, so "dir/" and "dir/../dir" meet.
    const QFileInfo info(aConfigDirectory);
    QString path = info.canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist; the fallback tidies the path as
    // text and leaves symbolic links unresolved.
    if (path.isEmpty())
        path = QDir::cleanPath(info.absoluteFilePath());
    // 24 hex digits are the first 12 bytes of the hash, so with the prefix the name has 31
    // characters however long the path is.
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("rouzel-") + QString::fromLatin1(hash);
}

QString InstanceSocketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        return QString();
    return QDir::cleanPath(runtime) + QStringLiteral("/rouzel/");
}

bool InstanceSocketPresent(const QString& aConfigDirectory)
{
    const QString folder = InstanceSocketFolder();
    return !folder.isEmpty() && QFileInfo::exists(folder + InstanceSocketName(aConfigDirectory));
}

THandOver HandOverOf(const TStartPara& aParams)
{
    THandOver handOver;
    handOver.Show = !aParams.Tray();
    // True when exactly one of the two is given; with both or neither, the two sides are equal and
    // no argument is set.
    if (aParams.Mac() != aParams.Favourite() && !aParams.Value().isEmpty())
        handOver.Arguments = {aParams.Mac() ? QStringLiteral("-mac") : QStringLiteral("-fav"), aParams.Value()};
    // Groups: -group goes alone, as -fav does.
    if (aParams.Group() && !aParams.Mac() && !aParams.Favourite() && !aParams.GroupName().isEmpty())
        handOver.Arguments = {QStringLiteral("-group"), aParams.GroupName()};
    // -mac's destination and password go along: the window would otherwise
    // send to its own settings' host.
    if (aParams.Mac() && !handOver.Arguments.isEmpty())
        for (const auto& [name, value] :
             {std::pair{QStringLiteral("-host"), aParams.Host()}, std::pair{QStringLiteral("-port"), aParams.Port()},
              std::pair{QStringLiteral("-password"), aParams.Password()}})
            if (!value.isNull())
                handOver.Arguments << name << value;
    return handOver;
}

QByteArray EncodeHandOver(const THandOver& aHandOver)
{
    QByteArray message = FirstLine + '\n';
    if (aHandOver.Show)
        message += ShowLine + '\n';
    // Entries go in pairs, name then value: four entries give two lines, at i = 0 and 2. An odd
    // last entry is left out.
    for (qsizetype i = 0; i + 1 < aHandOver.Arguments.size(); i += 2)
        message += aHandOver.Arguments[i].toUtf8() + '\t' + aHandOver.Arguments[i + 1].toUtf8() + '\n';
    return message + EndLine + '\n';
}

std::optional<THandOver> DecodeHandOver(const QByteArray& aMessage)
{
    if (aMessage.size() > MaxHandOverBytes || !aMessage.endsWith('\n'))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(aMessage);
    if (decoder.hasError())
        return std::nullopt;
    QStringList lines = text.split(u'\n');
    lines.removeLast(); // after the final line break
    // Two lines at least, so that one line cannot serve as both first and last. With nothing
    // between them the message is still valid: no show and no arguments.
    if (lines.size() < 2 || lines.front() != QString::fromLatin1(FirstLine) ||
        lines.back() != QString::fromLatin1(EndLine))
        return std::nullopt;
    THandOver handOver;
    // The struct starts with Show true, but here a missing show line has to mean false.
    handOver.Show = false;
    // -mac or -fav first; after -mac its destination and password, each once.
    QStringList allowed{QStringLiteral("-mac"), QStringLiteral("-fav"), QStringLiteral("-group")};
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QString& line = lines[i];
        // Accepted directly after the first line only; further down it has no tab and the message
        // is refused.
        if (line == QString::fromLatin1(ShowLine) && i == 1) {
            handOver.Show = true;
            continue;
        }
        const qsizetype tab = line.indexOf(u'\t');
        if (tab < 0)
            return std::nullopt;
        const QString name = line.left(tab);
        const QString value = line.mid(tab + 1);
        if (!allowed.contains(name) || !PrintableValue(value))
            return std::nullopt;
        // The list holds what may still follow. After -mac and -port it is down to -host and
        // -password, so a second -port is refused, as is a -host before any -mac.
        if (name == u"-mac")
            allowed = {QStringLiteral("-host"), QStringLiteral("-port"), QStringLiteral("-password")};
        else
            allowed.removeOne(name);
        if (name == u"-fav" || name == u"-group")
            allowed.clear();
        handOver.Arguments << name << value;
    }
    return handOver;
}
