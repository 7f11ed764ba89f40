#pragma once
// Decoding the service's list reply into its records.
#include <nlohmann/json.hpp>

#include "update/records.h"

namespace update {

void DecodeJson(const nlohmann::json& j, UpdatesInfo& v);
void DecodeJson(const nlohmann::json& j, UpdatesResponse& v);

}  // namespace update
