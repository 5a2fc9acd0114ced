#pragma once

#include "core/machines/MachineProbe.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The one line -probe prints, and its reading: nullopt for a line of
// another form (a greeting from the relay's shell, anything else).
QString ProbeLine(const TProbeVerdict& aVerdict);
std::optional<TProbeVerdict> ParseProbeLine(const QString& aLine);
// What a relay without Rouzel answered (a ping's outcome and ip neigh's line).
TProbeVerdict ParseFallbackProbe(const QByteArray& aOutput, const QString& aAddress, const QString& aMac);
// Without a MAC to tell machines apart, whatever answers at the address is
// the machine asked for; so is "another machine" that has aMac itself.
TProbeVerdict ForMac(TProbeVerdict aVerdict, const QString& aMac);
// Text from another machine as one line of plain text, cut to aLimit.
QString OneLine(const QString& aText, qsizetype aLimit);

// The line -probe prints for one of several machines: its address, a tab
// and the single form.
QString ProbeAnswerLine(const QString& aAddress, const TProbeVerdict& aVerdict);
// A relay's answer for aMachines, a verdict for each (ForMac applied) or
// nullopt where none could be read. The k-th line for an address answers
// the k-th machine with it; a line of no machine asked for, one too many,
// or of another form (a greeting) counts for nothing. A relay without
// Rouzel answers with each machine's numbered fallback part.
QList<std::optional<TProbeVerdict>> ParseProbeAnswers(const QByteArray& aOutput, const QList<TProbeTarget>& aMachines);
