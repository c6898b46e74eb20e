// cfxtool verify: whether devices still hold their configurations. Each
// device's two image regions are read back with ReadLive requests only
// (nothing written, nothing committed, a run in progress left alone) and
// compared with its configuration compiled in memory (DIR may also be a
// folder of images, bank1.bin and bank2.bin, as for cfxtool diff). The devices, the
// devices file, --jobs, --no-ping and --json are those of cfxtool update,
// whose runner this shares (UpdateCommand.cpp).
//
// Per device: same, differs (with the changes, configuration -> device),
// unreachable, no-answer, refused or compile-failed. Exit codes: 0 every
// device the same; 2 any differs or failed; 1 bad usage or an unusable
// devices file.

#include "tools/cfxtool/Commands.h"

int runVerify(const QStringList &args)
{
    return runFleetCommand(args, true);
}
