// The conflicts record: written, read back, and refused when edited into nonsense.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files_fixture.h"
#include "update/conflicts.h"
#include "utils/messages.h"

namespace {

using fixture::TempDir;
using update::FailedUpdate;
using update::patchFile;

// Runs f, which must end the run; returns its status and what it wrote to standard error.
template <class F>
std::pair<int, std::string> exitOf(F f) {
  testing::internal::CaptureStderr();
  int status = -1;
  try {
    f();
  } catch (const utils::Exit& e) {
    status = e.status;
  }
  return {status, testing::internal::GetCapturedStderr()};
}

TEST(ConflictsRecord, WrittenAndReadBackIsIdentical) {
  TempDir tmp;
  FailedUpdate record;
  record.LastAppliedTimestamp = -1;
  record.UpdateEndLevel = 1718000000123;
  // Keys as the change set spells them: plain paths and archive entries with
  // a leading separator, texts YAML would otherwise read as other types, and
  // names YAML cannot hold as text (a Latin-1 byte, the noncharacter U+FFFF),
  // one so long that its !!binary form passes YAML's limit for a simple key.
  for (const std::string& key : std::vector<std::string>{
           "repository/conf/app.xml", "/webapps/shop/WEB-INF/web.xml", "123", "null", "conf/a: b #c.properties",
           "conf/\xc3\xa9t\xc3\xa9.xml", "conf/latin-\xe9.xml", "conf/nonchar-\xef\xbf\xbf.xml",
           "conf/" + std::string(900, '\xe9')}) {
    const std::string base = tmp.path + "/product/" + key;
    record.PatchFileMap[key] = patchFile{base + ".old", base + ".updated", base + ".final"};
  }
  record.FailedWar = {tmp.path + "/product/webapps/shop.war", "true"};
  const std::string file = tmp / "conflicts.yaml";
  update::createAndWriteToConflictFle(file, record);
  EXPECT_EQ(fixture::permOf(file), 0644u);
  EXPECT_EQ(update::LoadConfigFile(file), record);

  // Writing again replaces the earlier record.
  FailedUpdate small;
  small.LastAppliedTimestamp = 5;
  small.UpdateEndLevel = 0;
  small.PatchFileMap["a.xml"] = patchFile{"/p/a.xml.old", "/p/a.xml.updated", "/p/a.xml.final"};
  update::createAndWriteToConflictFle(file, small);
  EXPECT_EQ(fixture::readText(file),
            "lastAppliedTimestamp: 5\n"
            "updateEndLevel: 0\n"
            "patchFile:\n"
            "  \"a.xml\":\n"
            "    oldFile: \"/p/a.xml.old\"\n"
            "    updatedFile: \"/p/a.xml.updated\"\n"
            "    finalFile: \"/p/a.xml.final\"\n"
            "warFile: []\n");
  EXPECT_EQ(update::LoadConfigFile(file), small);
}

TEST(ConflictsRecord, ReadsRecordsWrittenByHand) {
  FailedUpdate r = update::ParseConflicts(
      "lastAppliedTimestamp: 1700\nupdateEndLevel: 1800\npatchFile:\n  conf/a.xml:\n    oldFile: /p/conf/a.xml.old\n"
      "    updatedFile: /p/conf/a.xml.updated\n    finalFile: /p/conf/a.xml.final\nwarFile:\n  - /p/w.war\n"
      "somethingElse: ignored\n");
  EXPECT_EQ(r.LastAppliedTimestamp, 1700);
  EXPECT_EQ(r.UpdateEndLevel, 1800);
  ASSERT_EQ(r.PatchFileMap.size(), 1u);
  EXPECT_EQ(r.PatchFileMap["conf/a.xml"].FinalFile, "/p/conf/a.xml.final");
  EXPECT_EQ(r.FailedWar, std::vector<std::string>{"/p/w.war"});
}

TEST(ConflictsRecord, MissingRecordEndsTheRun) {
  TempDir tmp;
  auto [status, err] = exitOf([&] { update::LoadConfigFile(tmp / "conflicts.yaml"); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "orvex-update: conflicts.yaml not found\n");
}

TEST(ConflictsRecord, NonsenseEndsTheRunWithTheLoadMessage) {
  const char* texts[] = {
      "patchFile: [unclosed\n",                          // not YAML
      "{{{",                                             // not YAML
      "",                                                // no record at all
      "just a string\n",                                 // not a mapping
      "- a\n- b\n",                                      // a list
      "lastAppliedTimestamp: soon\n",                    // wrong type
      "updateEndLevel: [1, 2]\n",                        // wrong type
      "lastAppliedTimestamp: 99999999999999999999999\n",  // out of range
      "patchFile: [1, 2]\n",                             // list instead of map
      "patchFile:\n  a.xml: [x]\n",                      // entry not a map
      "patchFile:\n  a.xml:\n    oldFile: [x]\n",        // field not text
      "patchFile:\n  ? [k]\n  : {oldFile: x}\n",         // key not text
      "warFile: {a: b}\n",                               // map instead of list
      "warFile:\n  - {a: b}\n",                          // element not text
      "warFile:\n  - !!binary \"not base64 at all!\"\n",   // bytes that do not decode
  };
  TempDir tmp;
  const std::string file = tmp / "conflicts.yaml";
  for (const char* text : texts) {
    fixture::writeText(file, text);
    auto [status, err] = exitOf([&] { update::LoadConfigFile(file); });
    EXPECT_EQ(status, 1) << text;
    EXPECT_EQ(err.rfind("orvex-update: unable to load conflicts.yaml from '" + file + "'. reason: ", 0), 0u)
        << text << " -> " << err;
  }
}

}  // namespace
