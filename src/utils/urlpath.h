#pragma once
// Building request paths from names that come from outside (a product name
// from product.txt, a channel typed by the user, names from the service).
#include <string>
#include <string_view>
#include <vector>

namespace utils {

// One path segment as it goes into a URL: letters, digits and "-._~" stay as
// they are, every other byte is percent-encoded, so a name can neither add
// segments nor start a query; "." and ".." are encoded whole ("%2E",
// "%2E%2E") so that no client folds them into a step up the path.
std::string PathSegment(std::string_view name);

// base followed by "/" and each segment, encoded as above.
std::string JoinURLPath(std::string_view base, const std::vector<std::string>& segments);

}  // namespace utils
