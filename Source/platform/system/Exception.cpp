/*
 * Adds a full stop to a message depending on its last character.
 */
#include "platform/system/Exception.h"

QString MessageWithFullStop(const QString& aMessage)
{
    if (!aMessage.isEmpty() && aMessage.back().unicode() > u'.')
        return aMessage + u'.';
    return aMessage;
}
