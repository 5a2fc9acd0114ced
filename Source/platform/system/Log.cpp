/*
 * Defines the category; by default warnings and anything graver get through.
 */
#include "platform/system/Log.h"

Q_LOGGING_CATEGORY(RouzelLog, "rouzel", QtWarningMsg)
