#pragma once

namespace product {
// --details: print the per-file change details of the merge.
extern bool ShowDetails;
}  // namespace product
