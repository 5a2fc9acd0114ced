#pragma once

#include <QLoggingCategory>

// Failures that leave no other trace (a refused save, a scheduled wake that
// failed) are written as warnings in this category, named "rouzel".
Q_DECLARE_LOGGING_CATEGORY(RouzelLog)
