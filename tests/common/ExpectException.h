#pragma once

#include <QString>
#include <QtTest>
#include <optional>
#include <utility>

// The TException that aCall raised, copied out for the fields beside its
// message; nothing when it raised none. Any other exception goes on to QtTest,
// which fails the test and names it.
template <typename TException, typename TCall> std::optional<TException> RaisedException(TCall&& aCall)
{
    try {
        std::forward<TCall>(aCall)();
    } catch (const TException& e) {
        return e;
    }
    return std::nullopt;
}

// The message of the TException that aCall raised; nothing when it raised none.
template <typename TException, typename TCall> std::optional<QString> RaisedMessage(TCall&& aCall)
{
    try {
        std::forward<TCall>(aCall)();
    } catch (const TException& e) {
        return e.Message();
    }
    return std::nullopt;
}

// Fails the test unless the statement raises ExceptionType with exactly the
// message given. The statement comes last, as in QVERIFY_THROWS_EXCEPTION, so
// that it may hold commas.
#define VERIFY_THROWS_MESSAGE(ExceptionType, message, ...)                                                             \
    do {                                                                                                               \
        const std::optional<QString> raisedMessage_ = RaisedMessage<ExceptionType>([&] { __VA_ARGS__; });              \
        QVERIFY2(raisedMessage_.has_value(), "no " #ExceptionType " from " #__VA_ARGS__);                              \
        QCOMPARE(*raisedMessage_, QString(message));                                                                   \
    } while (false)
