/*
 * Looks up keys with a fallback that ignores letter case and decodes JSON scalars into C++ values.
 * Any type mismatch throws JsonDecodeError with a message naming the JSON type, which JsonField
 * then prefixes with the field name.
 */
#include "utils/json.h"

namespace utils {

namespace {

// Only ASCII letters are folded, so "Key" equals "KEY"; any other byte must match exactly.
bool equalFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return false;
  }
  return true;
}

}  // namespace

const nlohmann::json* FindJsonKey(const nlohmann::json& obj, std::string_view key) {
  // The exact key is tried first, so if both "Email" and "email" exist, the exact one wins.
  // Otherwise the first key in the object's order that matches without case is used.
  if (auto it = obj.find(std::string(key)); it != obj.end()) return &*it;
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (equalFoldASCII(it.key(), key)) return &*it;
  return nullptr;
}

void DecodeJson(const nlohmann::json& j, std::string& out) {
  if (!j.is_string()) throw JsonDecodeError(std::string("cannot decode ") + j.type_name() + " into a text");
  out = j.get<std::string>();
}

void DecodeJson(const nlohmann::json& j, bool& out) {
  if (!j.is_boolean()) throw JsonDecodeError(std::string("cannot decode ") + j.type_name() + " into a boolean");
  out = j.get<bool>();
}

void DecodeJson(const nlohmann::json& j, double& out) {
  if (!j.is_number()) throw JsonDecodeError(std::string("cannot decode ") + j.type_name() + " into a number");
  // Both integer and fractional JSON numbers are accepted and converted to double.
  out = j.get<double>();
}

// Takes any value as it is, including nested objects and null.
void DecodeJson(const nlohmann::json& j, nlohmann::json& out) { out = j; }

}  // namespace utils
