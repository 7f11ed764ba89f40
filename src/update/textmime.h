#pragma once
// Which MIME types the merge treats as text.
#include <string>

namespace update {

// True when the type names text: it contains "text/", or a JSON or XML
// application type whose subtype before "json"/"xml" is ASCII letters with an
// optional "+" ("application/geo+json", "application/rss+xml").
bool matchMime(const std::string& mimeType);

}  // namespace update
