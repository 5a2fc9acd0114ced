#pragma once

// rouzel -scan: prints "address<TAB>MAC<TAB>name" lines, sorted by address,
// and returns the exit code (1 when no network could be scanned).
int RunScanCommand();
