#pragma once

class TStartPara;

// rouzel -import FILE [-format F]: adds the list's machines to the
// favourites in one change, prints a line for each row it skipped and a
// summary; 0 when every row was added or skipped for a reason, 1 when the
// list is malformed or cannot be read (nothing is added) or the save fails.
int RunImportCommand(const TStartPara& aParams);
// rouzel -export FORMAT [-fav PATTERN] [-with-passwords]: the favourites
// as a list on standard output; 1 when -fav matches none.
int RunExportCommand(const TStartPara& aParams);
