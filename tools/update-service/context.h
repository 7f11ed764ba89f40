// What every endpoint needs besides the catalog and the request.
#pragma once

#include "catalog.h"

#include <string>

namespace service {

struct Context {
  std::string origin;       // https://127.0.0.1:<port>, the start of every URL the service hands out
  std::string fallbackKey;  // signs tokens when the catalog names no signing-key
};

inline const std::string& SigningKey(const Catalog& catalog, const Context& context) {
  return catalog.settings.signingKey.empty() ? context.fallbackKey : catalog.settings.signingKey;
}

}  // namespace service
