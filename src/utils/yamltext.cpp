#include "utils/yamltext.h"

#include "dmp/text.h"

namespace utils {

namespace {

constexpr const char* kBinaryTag = "tag:yaml.org,2002:binary";

// Four times this, and the quotes, stay within a simple key's 1024 characters.
constexpr size_t kLongestSimpleKey = 250;

bool isNoncharacter(char32_t c) { return (c & 0xFFFE) == 0xFFFE || (c >= 0xFDD0 && c <= 0xFDEF); }

}  // namespace

bool IsYamlText(std::string_view bytes) {
  if (!dmp::IsValidUtf8(bytes)) return false;
  // Every noncharacter is three or four bytes long and starts with 0xEF or 0xF0-0xF4.
  if (bytes.find_first_of("\xEF\xF0\xF1\xF2\xF3\xF4") == std::string_view::npos) return true;
  for (char32_t c : dmp::FromUtf8(bytes))
    if (isNoncharacter(c)) return false;
  return true;
}

void EmitText(YAML::Emitter& out, const std::string& value, TextStyle style) {
  if (!IsYamlText(value)) {
    out << YAML::Binary(reinterpret_cast<const unsigned char*>(value.data()), value.size());
  } else if (style == TextStyle::Quoted) {
    out << YAML::DoubleQuoted << value;
  } else {
    out << value;
  }
}

void EmitKey(YAML::Emitter& out, const std::string& key, TextStyle style) {
  if (key.size() > kLongestSimpleKey) out << YAML::LongKey;
  out << YAML::Key;
  EmitText(out, key, style);
}

std::string ScalarText(const YAML::Node& node) {
  if (!node.IsScalar()) throw YAML::TypedBadConversion<std::string>(node.Mark());
  if (node.Tag() == kBinaryTag || node.Tag() == "!!binary") {
    const YAML::Binary bytes = node.as<YAML::Binary>();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return node.Scalar();
}

}  // namespace utils
