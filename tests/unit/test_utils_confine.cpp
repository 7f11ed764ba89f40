// Changes in the product never travel through a symbolic link to a place outside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include "files_fixture.h"
#include "utils/confine.h"

namespace {

using fixture::TempDir;
using utils::Change;

// One probe: path is joined under the product, and allowed says whether ConfinementError must
// return no error.
struct Case {
  const char* name;
  const char* path;  // relative to the product
  Change change;
  bool allowed;
};

// Builds a product with one directory link and one file link leading out, one link that stays
// inside and one dangling link. Each case is then judged by where its path resolves, not by how it
// is spelled.
TEST(Confine, JudgesPathsByWhereTheyReallyLand) {
  TempDir tmp;
  const std::string product = tmp / "product";
  const std::string outside = tmp / "outside";
  fixture::writeText(outside + "/secret", "s");
  fixture::writeText(product + "/real/a.xml", "a");
  fixture::writeText(product + "/conf2/keep.txt", "k");
  ASSERT_EQ(::symlink(outside.c_str(), (product + "/conf").c_str()), 0);                   // directory link out
  ASSERT_EQ(::symlink((outside + "/secret").c_str(), (product + "/conf2/app.xml").c_str()), 0);  // file link out
  ASSERT_EQ(::symlink((product + "/real").c_str(), (product + "/alias").c_str()), 0);      // link that stays inside
  ASSERT_EQ(::symlink("missing-target", (product + "/dangling").c_str()), 0);

  // Writing through a link that leads out is refused, while deleting the link itself is allowed
  // because only the link entry changes. New directories below a link out are refused even though
  // none exists yet, and deleting the product root is refused.
  const Case cases[] = {
      {"plain file", "real/a.xml", Change::Write, true},
      {"new file in new directories", "real/new/deeper/b.xml", Change::Write, true},
      {"file below a link out", "conf/app.xml", Change::Write, false},
      {"deleting below a link out", "conf/app.xml", Change::Delete, false},
      {"new directories below a link out", "conf/new/sub/c.xml", Change::Write, false},
      {"writing through a file link", "conf2/app.xml", Change::Write, false},
      {"deleting a file link itself", "conf2/app.xml", Change::Delete, true},
      {"deleting a directory link itself", "conf", Change::Delete, true},
      {"writing onto a directory link", "conf", Change::Write, false},
      {"below a link that stays inside", "alias/a.xml", Change::Write, true},
      {"below a dangling link", "dangling/x", Change::Write, false},
      {"a step out by name", "../outside/secret", Change::Write, false},
      {"the product itself", ".", Change::Delete, false},
  };
  // err holds the refusal text when the change is refused; value_or prints "allowed" otherwise.
  for (const auto& c : cases) {
    auto err = utils::ConfinementError(product, product + "/" + c.path, c.change);
    EXPECT_EQ(!err.has_value(), c.allowed) << c.name << ": " << err.value_or("allowed");
  }
  // Judging a change writes nothing, so the outside file keeps its content.
  EXPECT_EQ(fixture::readText(outside + "/secret"), "s");
}

// The root given is itself a link. Because it is resolved too, paths below it stay inside and no
// error comes back.
TEST(Confine, ProductReachedThroughALinkIsItsOwnRoot) {
  TempDir tmp;
  fixture::writeText(tmp / "real-product/conf/a.xml", "a");
  ASSERT_EQ(::symlink((tmp / "real-product").c_str(), (tmp / "product").c_str()), 0);
  EXPECT_FALSE(utils::ConfinementError(tmp / "product", tmp / "product/conf/a.xml", Change::Write));
}

// EnsureConfined reports a refusal on standard error and ends the run by throwing utils::Exit with
// status 1.
TEST(Confine, RefusalEndsTheRunNamingThePath) {
  TempDir tmp;
  const std::string product = tmp / "product";
  fixture::writeText(tmp / "outside/x", "x");
  fixture::writeText(product + "/keep", "k");
  ASSERT_EQ(::symlink((tmp / "outside").c_str(), (product + "/conf").c_str()), 0);
  testing::internal::CaptureStderr();
  try {
    utils::EnsureConfined(product, product + "/conf/x", Change::Write);
    FAIL() << "no exit";
  } catch (const utils::Exit& e) {
    EXPECT_EQ(e.status, 1);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  // rfind at position 0 checks only a prefix. The message must name the path and the directory
  // that leads out; the resolved target after it is not compared.
  EXPECT_EQ(err.rfind("orvex-update: refusing to change '" + product + "/conf/x' reason: its directory '" + product +
                          "/conf' leads to '",
                      0),
            0u)
      << err;
}

}  // namespace
