#pragma once
// The printout of the change set (--details and the dry run).
namespace update {

// Writes the heading and one line per removed, added and replaced file, per
// changed web archive entry and per merged text file, to standard output.
void printDetailsOnFileChanges();

}  // namespace update
