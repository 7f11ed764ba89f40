// The readers of the service's JSON replies: any body decodes into each reply
// record or gives the decoder's error, never more. A list reply that decodes
// is also sorted into the required update list, as the pipeline does, and the
// product details' pattern and version are taken apart.
#include "fuzz_util.h"
#include "server/account.h"
#include "server/token.h"
#include "server/version.h"
#include "update/records.h"
#include "update/records_json.h"
#include "utils/checkupdate.h"
#include "utils/json.h"
#include "utils/jwt.h"
#include "utils/productinfo.h"
#include "utils/request.h"

namespace {

template <class T>
bool decode(std::string_view body, T& record) {
  return !utils::DecodeJsonRecord(body, record).has_value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietToolOutput();
  const std::string_view body = fuzz::Bytes(data, size);
  try {
    utils::ErrorResponse error;
    decode(body, error);
    server::TokenResponse token;
    decode(body, token);
    server::TokenErrResp tokenError;
    decode(body, tokenError);
    server::DefaultChannel channel;
    decode(body, channel);
    server::ProdCustomerStatus rights;
    decode(body, rights);
    server::InPlaceVersionInfo version;
    decode(body, version);
    utils::CheckUpdateResponse check;
    decode(body, check);
    utils::JWTPayload claims;
    decode(body, claims);

    utils::ProductInfo product;
    if (decode(body, product)) {
      (void)utils::ExtractProductInfo(product.PName + "-" + product.PVersion);
      (void)utils::GetProductVersionParts(product.PVersion);
    }

    update::UpdatesResponse list;
    if (decode(body, list)) {
      const size_t entries = list.Updates.size();
      utils::UpdateResponse required = update::BuildRequiredUpdateList(list);
      if (required.UpdatesList.size() != entries) fuzz::Fail("the required list lost entries");
      for (size_t i = 1; i < required.UpdatesList.size(); ++i)
        if (required.UpdatesList[i - 1].Timestamp > required.UpdatesList[i].Timestamp)
          fuzz::Fail("the required list is not in timestamp order");
      for (const auto& u : required.UpdatesList)
        if (u.Filename.find('/') != std::string::npos) fuzz::Fail("an archive name holds a separator");
    }
  } catch (const utils::Exit&) {
  }
  return 0;
}
