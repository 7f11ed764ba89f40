#pragma once
// Decoding the service's JSON replies into plain records.
//
// Every reply record has a DecodeJson(const nlohmann::json&, Record&) beside
// it that names its fields with JsonField. The rules are those of a lenient
// but type-strict decoder:
// - a field's key matches exactly, or else differs only in letter case;
// - keys the record does not know are ignored;
// - an absent key, or a null value, leaves the field as it was (empty, zero, false);
// - a value of the wrong type (a text for a number, a fraction for an
//   integer, a number for a text ...) is a decode error;
// - the reply itself must be one JSON object: an empty body, anything that is
//   not JSON, or JSON that is not an object is a decode error.
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "utils/messages.h"

namespace utils {

// A value that does not fit the record; what() is the decoder's error text.
struct JsonDecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The value under key in obj: the exact key first, else one that differs only
// in letter case; nullptr when there is none. obj must be an object.
const nlohmann::json* FindJsonKey(const nlohmann::json& obj, std::string_view key);

// Decoders of the plain value types.
void DecodeJson(const nlohmann::json& j, std::string& out);
void DecodeJson(const nlohmann::json& j, bool& out);
void DecodeJson(const nlohmann::json& j, double& out);
void DecodeJson(const nlohmann::json& j, nlohmann::json& out);

template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
void DecodeJson(const nlohmann::json& j, T& out) {
  if (j.is_number_unsigned()) {
    auto v = j.get<uint64_t>();
    if (v > uint64_t(std::numeric_limits<T>::max()))
      throw JsonDecodeError("cannot decode number " + j.dump() + " into an integer of this size");
    out = T(v);
    return;
  }
  if (j.is_number_integer()) {
    auto v = j.get<int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      if (v < 0) throw JsonDecodeError("cannot decode number " + j.dump() + " into an unsigned integer");
    } else {
      if (v < int64_t(std::numeric_limits<T>::min()) || v > int64_t(std::numeric_limits<T>::max()))
        throw JsonDecodeError("cannot decode number " + j.dump() + " into an integer of this size");
    }
    out = T(v);
    return;
  }
  if (j.is_number_float()) throw JsonDecodeError("cannot decode number " + j.dump() + " into an integer");
  throw JsonDecodeError(std::string("cannot decode ") + j.type_name() + " into an integer");
}

template <class T>
void DecodeJson(const nlohmann::json& j, std::vector<T>& out);
template <class V>
void DecodeJson(const nlohmann::json& j, std::map<std::string, V>& out);

// Fills target from obj[key] by the rules above. A wrong type is reported with
// the key's name, so the error reads like "field "code": cannot decode string
// into an integer".
template <class T>
void JsonField(const nlohmann::json& obj, std::string_view key, T& target) {
  if (!obj.is_object()) throw JsonDecodeError(std::string("cannot decode ") + obj.type_name() + " into a record");
  const nlohmann::json* value = FindJsonKey(obj, key);
  if (!value || value->is_null()) return;
  try {
    DecodeJson(*value, target);
  } catch (const JsonDecodeError& e) {
    std::string what = e.what();
    // Nested records name the whole path: "field "error.code": ...".
    const std::string prefix = "field \"";
    if (what.rfind(prefix, 0) == 0)
      throw JsonDecodeError(prefix + std::string(key) + "." + what.substr(prefix.size()));
    throw JsonDecodeError(prefix + std::string(key) + "\": " + what);
  }
}

template <class T>
void DecodeJson(const nlohmann::json& j, std::vector<T>& out) {
  if (!j.is_array()) throw JsonDecodeError(std::string("cannot decode ") + j.type_name() + " into a list");
  std::vector<T> items(j.size());
  for (size_t i = 0; i < j.size(); ++i)
    if (!j[i].is_null()) DecodeJson(j[i], items[i]);
  out = std::move(items);
}

template <class V>
void DecodeJson(const nlohmann::json& j, std::map<std::string, V>& out) {
  if (!j.is_object()) throw JsonDecodeError(std::string("cannot decode ") + j.type_name() + " into a map");
  for (const auto& [k, v] : j.items()) {
    V item{};
    if (!v.is_null()) DecodeJson(v, item);
    out[k] = std::move(item);
  }
}

// Parses text as one JSON object and decodes it into record (through the
// record's DecodeJson); gives the decoder's error text on failure.
template <class T>
Error DecodeJsonRecord(std::string_view text, T& record) {
  // The parser would take a NUL byte for the end of the text and ignore the rest.
  if (text.find('\0') != std::string_view::npos) return std::string("invalid character NUL in JSON text");
  try {
    nlohmann::json j = nlohmann::json::parse(text);
    if (!j.is_object()) return std::string("cannot decode ") + j.type_name() + " into a record";
    DecodeJson(j, record);
  } catch (const nlohmann::json::exception& e) {
    return std::string(e.what());
  } catch (const JsonDecodeError& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace utils
