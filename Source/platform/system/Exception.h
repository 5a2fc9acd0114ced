#pragma once

#include <QString>
#include <QByteArray>
#include <exception>

// Base of every error the program raises: a message text and nothing more.
class Exception : public std::exception
{
public:
    explicit Exception(QString aMessage) : FMessage(std::move(aMessage)), FUtf8(FMessage.toUtf8()) {}
    const QString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// The message as the error box and standard error show it: a "." is added
// when the last character sorts above ".", so "!" and "." endings stay as they are.
QString MessageWithFullStop(const QString& aMessage);
