#include "core/session/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace {
const QByteArray FirstLine = QByteArrayLiteral("rouzel-hand-over 1");
const QByteArray ShowLine = QByteArrayLiteral("show");
const QByteArray EndLine = QByteArrayLiteral("end");

bool PrintableValue(const QString& aValue)
{
    if (aValue.isEmpty() || aValue.size() > MaxHandOverValue)
        return false;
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
    if (path.isEmpty())
        path = QDir::cleanPath(info.absoluteFilePath());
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
    if (aParams.Mac() != aParams.Favourite() && !aParams.Value().isEmpty())
        handOver.Arguments = {aParams.Mac() ? QStringLiteral("-mac") : QStringLiteral("-fav"), aParams.Value()};
    return handOver;
}

QByteArray EncodeHandOver(const THandOver& aHandOver)
{
    QByteArray message = FirstLine + '\n';
    if (aHandOver.Show)
        message += ShowLine + '\n';
    if (aHandOver.Arguments.size() == 2)
        message += aHandOver.Arguments[0].toUtf8() + '\t' + aHandOver.Arguments[1].toUtf8() + '\n';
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
    if (lines.size() < 2 || lines.front() != QString::fromLatin1(FirstLine) ||
        lines.back() != QString::fromLatin1(EndLine))
        return std::nullopt;
    THandOver handOver;
    handOver.Show = false;
    bool switchSeen = false;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line == QString::fromLatin1(ShowLine) && i == 1) {
            handOver.Show = true;
            continue;
        }
        const qsizetype tab = line.indexOf(u'\t');
        if (switchSeen || tab < 0)
            return std::nullopt;
        const QString name = line.left(tab);
        const QString value = line.mid(tab + 1);
        if ((name != u"-mac" && name != u"-fav") || !PrintableValue(value))
            return std::nullopt;
        handOver.Arguments = {name, value};
        switchSeen = true;
    }
    return handOver;
}
