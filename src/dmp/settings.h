#pragma once
// Tuning of the diff, match and patch functions. The defaults are those of the
// published Diff Match Patch library.

namespace dmp {

struct Settings {
  // Seconds a diff may search for the smallest edit before it settles for a
  // coarser one; 0 or less means no limit (and no half-match speed-up).
  double DiffTimeout = 1.0;
  // Cost of an empty edit operation in terms of edit characters.
  int DiffEditCost = 4;
  // How far from perfect a fuzzy match may be (0.0 = exact, 1.0 = anything).
  double MatchThreshold = 0.5;
  // How far from the expected location a match is searched for; a match this
  // many characters away adds 1.0 to its score. 0 = only at the location.
  int MatchDistance = 1000;
  // How closely the text of a large deletion must match what the patch expects
  // (0.0 = exactly, 1.0 = anything).
  double PatchDeleteThreshold = 0.5;
  // Characters of context kept around each change in a patch.
  int PatchMargin = 4;
  // Longest pattern the bit-parallel matcher handles; longer patches are split.
  // Must be between 1 and 64, and more than twice PatchMargin.
  int MatchMaxBits = 32;
};

}  // namespace dmp
