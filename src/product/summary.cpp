/*
 * Defines the one running account that the change analysis fills.
 */
#include "product/summary.h"

namespace product {
UpdateSummaryInPlace InPlaceUpdateSummary;
}  // namespace product
