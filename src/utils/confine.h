#pragma once
// Keeping the merge's writes inside the product it changes. A product may hold
// symbolic links (a conf directory that points to /etc, a file that points into
// someone's home); the merge must never carry a write, a copy or a deletion
// through such a link to a place outside the product. Before each change the
// path's parent is resolved (through every link) and must lie inside the
// resolved product root, and a path whose last element is itself a link is
// never written through. Deleting a link removes only the link, so a link at
// the last element is allowed for deletions.
#include <string>

#include "utils/messages.h"

namespace utils {

enum class Change {
  Write,   // create, overwrite, copy onto or unpack into the path
  Delete,  // remove the path itself
};

// The reason the change of path is refused, or nothing when path may be
// changed. Parents that do not exist yet are judged by their nearest existing
// ancestor, so creating missing directories stays inside root too.
Error ConfinementError(const std::string& root, const std::string& path, Change change);

// As ConfinementError, but a refused change ends the run with
// "refusing to change '<path>': <reason>".
void EnsureConfined(const std::string& root, const std::string& path, Change change);

}  // namespace utils
