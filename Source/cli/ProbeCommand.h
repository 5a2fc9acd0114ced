#pragma once

class TStartPara;

// -probe ADDRESS [MAC]: one probe from here, its line on standard output;
// 0 when the machine is up, 2 when not, 1 without an address. Without a MAC,
// any machine that answers at the address is up.
int RunProbeCommand(const TStartPara& aParams);
