#pragma once

#include <QString>

// What the command line prints. Every line on standard error names the
// program, as Linux programs do; this is the one place that writes it.
void WriteMessage(const QString& aText);
// Text for standard output, as it stands.
void WriteOutput(const QString& aText);
// Whether standard error is a terminal, where a line may be redrawn in place.
bool StderrIsTerminal();
