#pragma once

class TStartPara;

// -list [-state] [-json]: the favourites on standard output, one a line with
// tabs between name, MAC, address and state, or as JSON; the state only with
// -state, which probes each favourite with an address once. 0 when printed,
// 1 when the favourites file could not be read.
int RunListCommand(const TStartPara& aParams);
