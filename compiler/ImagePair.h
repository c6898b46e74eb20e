#pragma once
// Writing the two images as one pair.
//
// Both images go into a fresh folder of an unpredictable name beside `bin`
// (".bin-" and twelve hex digits), created exclusively; that folder then
// takes `bin`'s place in one atomic exchange (Linux), so a kill at any moment
// leaves either both old images or both new ones. Where the file system has no
// exchange, the old folder steps aside first: a kill between the two renames
// leaves no `bin` at all, never a mixed pair. The folder that held the old
// images is emptied afterwards (what the compiler did not write moves into
// the new `bin`), and so is every such folder a killed run left behind.

#include <QString>

#include <functional>

// Whether `binFolder` may be replaced: not a link that leads anywhere but to a
// folder inside its configuration (the folder that holds it).
bool binFolderStaysInside(const QString &binFolder);

// For tests: called with the name of each step writeImagePair reaches, in
// order: "folder made", "bank1.bin written", "bank2.bin half written",
// "bank2.bin written", "old folder set aside" (only without an atomic
// exchange), "exchanged", "old images removed". An empty hook removes it.
void setImagePairStepHook(std::function<void(const char *step)> hook);

// For tests: false takes the way of file systems without an atomic exchange.
void setImagePairAtomicExchange(bool atomic);
