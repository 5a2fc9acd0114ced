#pragma once

#include <QString>

// The forms a machine's address may take, checked without asking the
// network: what a favourite holds and a probe or relay is handed.

// A numeric IPv4 or IPv6 address (an IPv6 one may carry a zone).
bool IsIpAddress(const QString& aText);
// A DNS host name: letters, digits, '-' and '_' in labels of 63 at most.
bool IsHostName(const QString& aText);
// Empty, an IP address or a host name, after trimming.
bool IsMachineAddressForm(const QString& aText);
