#include "product/options.h"

namespace product {
bool ShowDetails = false;
}  // namespace product
