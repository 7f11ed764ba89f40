/*
 * Classifies MIME types as text for the merge, using a substring test and two regexes compiled
 * once on first use.
 */
#include "update/textmime.h"

#include <regex>

namespace update {

bool matchMime(const std::string& mimeType) {
  static const std::regex jsonType(R"(application\/[a-zA-Z]*\+?json)");
  static const std::regex xmlType(R"(application\/[a-zA-Z]*\+?xml)");
  return mimeType.find("text/") != std::string::npos || std::regex_search(mimeType, jsonType) ||
         std::regex_search(mimeType, xmlType);
}

}  // namespace update
