#pragma once
// The tool's text test for files of a distribution: a file is text when its
// first line sniffs as text. The first line is the bytes before the first
// line feed, with a carriage return before it dropped; a first line of
// FirstLineLimit bytes or more counts as empty. The line is sniffed with
// DetectContentType (which looks at its first 512 bytes) and is text when the
// sniffed type begins with "text/". So an empty file, a file whose first line
// is empty, and a file whose first line is too long are all text, while
// anything after the first line never counts.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mime {

inline constexpr std::size_t FirstLineLimit = 65536;

// The rule on a first line already read: DetectContentType(line) begins with "text/".
bool FirstLineSniffsAsText(std::string_view firstLine);

struct TextTest {
  bool text = false;
  std::optional<std::string> error;  // "open <path>: <cause>" or "read <path>: <cause>"
  bool missing = false;              // with error: the file does not exist
};

// Applies the rule to the file at path, reading through a fixed buffer and at
// most FirstLineLimit bytes. A file that cannot be opened or read (a
// directory, say) gives an error and is not text.
TextTest IsTextFile(const std::string& path);

}  // namespace mime
