/*
 * Checks the parser of header values such as Content-Disposition and Content-Type, using one table
 * of headers run through ParseMediaType. Type and parameter names come back lower-cased while
 * values keep their case. Quoted values lose their quotes and backslash escapes. A name* extended
 * value, or numbered continuations, form the final parameter. A failed parse must leave the type
 * empty and the parameter map emptied.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "utils/mediatype.h"

namespace {

// One table row: the header, whether it parses, and the exact type and parameters expected.
struct Case {
  std::string header;
  bool ok;
  std::string type;
  std::map<std::string, std::string> params;
};

}  // namespace

TEST(MediaType, HeadersAndTheirParameters) {
  // Several rows are rejected: duplicate names that differ only in case, an empty parameter
  // between two others, and an unquoted value containing a space. Trailing empty semicolons are
  // accepted. An iso-8859-1 extended value comes back as UTF-8 bytes. A gap in continuation
  // numbers keeps only the pieces before it: filename*0=a; filename*2=c gives "a".
  const Case cases[] = {
      {"attachment", true, "attachment", {}},
      {"Attachment; FileName=report.pdf", true, "attachment", {{"filename", "report.pdf"}}},
      {"text/HTML; charset=UTF-8", true, "text/html", {{"charset", "UTF-8"}}},
      {"attachment; filename=\"a b.pdf\"", true, "attachment", {{"filename", "a b.pdf"}}},
      {R"(attachment; filename="say \"hi\" \\ now.pdf")", true, "attachment", {{"filename", "say \"hi\" \\ now.pdf"}}},
      {R"(attachment; filename="x\yz.pdf")", true, "attachment", {{"filename", "xyz.pdf"}}},
      {"attachment; filename=\"a;b=c.pdf\"; size=10", true, "attachment", {{"filename", "a;b=c.pdf"}, {"size", "10"}}},
      {"  attachment ;  filename = x.pdf  ;", true, "attachment", {{"filename", "x.pdf"}}},
      {"attachment; filename=x.pdf;;", true, "attachment", {{"filename", "x.pdf"}}},
      // The extended value is preferred, whatever the order.
      {"attachment; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf; filename=\"resume.pdf\"", true, "attachment",
       {{"filename", "r\xC3\xA9sum\xC3\xA9.pdf"}}},
      {"attachment; filename=\"resume.pdf\"; FILENAME*=utf-8'en'%e2%82%ac.pdf", true, "attachment",
       {{"filename", "\xE2\x82\xAC.pdf"}}},
      {"attachment; filename*=iso-8859-1''caf%E9.pdf", true, "attachment", {{"filename", "caf\xC3\xA9.pdf"}}},
      {"attachment; filename*=us-ascii''plain%20name.pdf", true, "attachment", {{"filename", "plain name.pdf"}}},
      // An extended value that does not decode leaves the plain one.
      {"attachment; filename=plain.pdf; filename*=UTF-8''bad%ZZ.pdf", true, "attachment", {{"filename", "plain.pdf"}}},
      {"attachment; filename=plain.pdf; filename*=koi8-r''x.pdf", true, "attachment", {{"filename", "plain.pdf"}}},
      {"attachment; filename=plain.pdf; filename*=UTF-8''%FF.pdf", true, "attachment", {{"filename", "plain.pdf"}}},
      {"attachment; filename=plain.pdf; filename*=noquotes", true, "attachment", {{"filename", "plain.pdf"}}},
      // Continuations, in order, plain and extended.
      {"attachment; filename*1=\"two\"; filename*0=\"one-\"", true, "attachment", {{"filename", "one-two"}}},
      {"attachment; filename*0*=UTF-8''%C3%A9; filename*1*=%C3%A9; filename*2=.pdf", true, "attachment",
       {{"filename", "\xC3\xA9\xC3\xA9.pdf"}}},
      {"attachment; filename*0=a; filename*2=c", true, "attachment", {{"filename", "a"}}},
      // Headers that do not parse give no parameters.
      {"", false, "", {}},
      {"; filename=x.pdf", false, "", {}},
      {"text/; charset=x", false, "", {}},
      {"attachment extra; filename=x.pdf", false, "", {}},
      {"attachment; filename=\"unterminated.pdf", false, "", {}},
      {"attachment; filename=", false, "", {}},
      {"attachment; =x.pdf", false, "", {}},
      {"attachment; filename x.pdf", false, "", {}},
      {"attachment; filename=a b.pdf", false, "", {}},
      {"attachment; filename=a.pdf; FILENAME=b.pdf", false, "", {}},
      {"attachment; filename=a.pdf;; size=1", false, "", {}},
      {"attachment; filename=\"line\nbreak.pdf\"", false, "", {}},
  };
  for (const Case& c : cases) {
    utils::MediaType mt;
    // Seeding a stale entry makes every row also prove that the parser replaces params, on success
    // and on failure alike.
    mt.params["stale"] = "x";
    utils::Error err = utils::ParseMediaType(c.header, mt);
    // err holds text only on failure, so the message shows it just for failing rows.
    EXPECT_EQ(!err, c.ok) << c.header << (err ? " -> " + *err : "");
    EXPECT_EQ(mt.type, c.type) << c.header;
    EXPECT_EQ(mt.params, c.params) << c.header;
  }
}
