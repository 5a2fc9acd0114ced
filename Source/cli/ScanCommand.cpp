/*
 * Scans the local IPv4 networks and prints the machines found, once the whole scan has returned.
 */
#include "cli/ScanCommand.h"

#include "cli/Output.h"
#include "core/machines/NetworkScan.h"
#include "platform/text/Catalog.h"

#include <cstdio>

int RunScanCommand()
{
    const QList<TScanNetwork> networks = LocalNetworks();
    if (networks.isEmpty()) {
        WriteMessage(gettext(QStringLiteral("No network to scan: no interface with an IPv4 address is up.")));
        return 1;
    }
    // A cut network is announced and still scanned. arg fills the lowest markers left, so the
    // order of the calls matters: %1 and %2, then %3, then %4 and %5.
    for (const TScanNetwork& network : networks)
        if (network.Cut)
            WriteMessage(gettext(QStringLiteral("%1: %2/%3 is larger than /22; scanning only %4 to %5."))
                             .arg(network.Interface, Ipv4Text(network.Address))
                             .arg(network.Prefix)
                             .arg(Ipv4Text(network.First), Ipv4Text(network.Last)));
    TNetworkScan scan;
    const QList<TFoundMachine> machines = scan.Run(networks);
    for (const TFoundMachine& machine : machines)
        WriteOutput(machine.Address + u'\t' + machine.Mac + u'\t' + machine.Name + u'\n');
    std::fflush(stdout);
    return 0;
}
