#pragma once
// Parsing a header value made of a media type (or a disposition type) and its
// parameters, such as Content-Type or Content-Disposition:
//   attachment; filename="summary.pdf"; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf
//
// - the type is a token, or two tokens joined by "/", returned in lower case;
// - parameter names are tokens, compared without regard to letter case and
//   returned in lower case; a name given twice makes the header invalid;
// - a value is a token or a quoted string whose backslash escapes the
//   character after it;
// - extended values (name*=charset'language'percent-encoded) are decoded from
//   UTF-8, US-ASCII or ISO-8859-1 into UTF-8 and stored under the plain name,
//   taking the place of a plain value given beside them; continuations
//   (name*0, name*1*, ...) are joined in order. An extended value in another
//   charset, or one that does not decode, is left out.
// - trailing semicolons are allowed.
#include <map>
#include <string>
#include <string_view>

#include "utils/messages.h"

namespace utils {

struct MediaType {
  std::string type;                           // lower case
  std::map<std::string, std::string> params;  // lower-case names -> decoded values
};

// The parsed header, or an error naming what does not parse. A header that
// does not parse yields no parameters.
Error ParseMediaType(std::string_view header, MediaType& out);

}  // namespace utils
