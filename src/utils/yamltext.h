#pragma once
// Texts in the tool's own YAML files (config.yaml, conflicts.yaml) that must
// read back byte for byte. YAML holds Unicode text only, and the YAML writer
// replaces what it cannot hold (bytes that are no UTF-8, and noncharacters
// such as U+FFFF) by U+FFFD; such a text, a Latin-1 path for one, is written
// as !!binary instead, which keeps its bytes exactly.
#include <yaml-cpp/yaml.h>

#include <string>
#include <string_view>

namespace utils {

// Valid UTF-8 without a noncharacter: the YAML writer keeps it as it is.
bool IsYamlText(std::string_view bytes);

enum class TextStyle {
  Plain,   // the writer quotes only where YAML needs it
  Quoted,  // always double-quoted
};

// Writes value as a scalar in the given style, or as !!binary when it is no
// YAML text.
void EmitText(YAML::Emitter& out, const std::string& value, TextStyle style);

// Writes key as a map key, as EmitText writes a value. YAML allows a simple key
// of at most 1024 characters as written; a key long enough to pass that once
// quoted, escaped (\x01 takes four characters for one byte) or encoded as
// !!binary is written in the explicit form ("? key"), which has no such limit.
void EmitKey(YAML::Emitter& out, const std::string& key, TextStyle style);

// The text of a scalar node, decoding !!binary; throws YAML::Exception for a
// node that is not a scalar.
std::string ScalarText(const YAML::Node& node);

}  // namespace utils
