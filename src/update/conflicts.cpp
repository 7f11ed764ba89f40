#include "update/conflicts.h"

#include <yaml-cpp/yaml.h>

#include "utils/atomicfile.h"
#include "utils/fileops.h"
#include "utils/messages.h"
#include "utils/yamltext.h"

namespace update {

namespace {

// Every text is written double-quoted, so that any path (one that looks like a
// number, "null", or holds a colon) reads back as the same text; a path that
// YAML cannot hold as text (a Latin-1 file name) is written as !!binary.
void emitText(YAML::Emitter& out, const char* key, const std::string& value) {
  out << YAML::Key << key << YAML::Value;
  utils::EmitText(out, value, utils::TextStyle::Quoted);
}

// A present key must hold a text; null or absent leaves the default.
std::string text(const YAML::Node& map, const char* key) {
  YAML::Node n = map[key];
  if (!n || n.IsNull()) return {};
  return utils::ScalarText(n);
}

int64_t integer(const YAML::Node& map, const char* key) {
  YAML::Node n = map[key];
  if (!n || n.IsNull()) return 0;
  if (!n.IsScalar()) throw YAML::TypedBadConversion<int64_t>(n.Mark());
  return n.as<int64_t>();
}

patchFile parsePatchFile(const YAML::Node& n) {
  patchFile p;
  if (n.IsNull()) return p;
  if (!n.IsMap()) throw YAML::TypedBadConversion<patchFile>(n.Mark());
  p.OldFile = text(n, "oldFile");
  p.UpdatedFile = text(n, "updatedFile");
  p.FinalFile = text(n, "finalFile");
  return p;
}

}  // namespace

std::string SerializeConflicts(const FailedUpdate& record) {
  YAML::Emitter out;
  out << YAML::BeginMap;
  out << YAML::Key << "lastAppliedTimestamp" << YAML::Value << record.LastAppliedTimestamp;
  out << YAML::Key << "updateEndLevel" << YAML::Value << record.UpdateEndLevel;
  out << YAML::Key << "patchFile" << YAML::Value;
  if (record.PatchFileMap.empty()) {
    out << YAML::Flow << YAML::BeginMap << YAML::EndMap;
  } else {
    out << YAML::BeginMap;
    for (const auto& [path, entry] : record.PatchFileMap) {
      utils::EmitKey(out, path, utils::TextStyle::Quoted);
      out << YAML::Value << YAML::BeginMap;
      emitText(out, "oldFile", entry.OldFile);
      emitText(out, "updatedFile", entry.UpdatedFile);
      emitText(out, "finalFile", entry.FinalFile);
      out << YAML::EndMap;
    }
    out << YAML::EndMap;
  }
  out << YAML::Key << "warFile" << YAML::Value;
  if (record.FailedWar.empty()) {
    out << YAML::Flow << YAML::BeginSeq << YAML::EndSeq;
  } else {
    out << YAML::BeginSeq;
    for (const auto& war : record.FailedWar) utils::EmitText(out, war, utils::TextStyle::Quoted);
    out << YAML::EndSeq;
  }
  out << YAML::EndMap;
  if (!out.good()) utils::HandleErrorAndExit("unable to create conflicts.yaml.", out.GetLastError());
  return std::string(out.c_str()) + "\n";
}

FailedUpdate ParseConflicts(const std::string& yamlText) {
  YAML::Node root = YAML::Load(yamlText);
  // An empty document is no record: continuing from it would merge nothing
  // yet raise the product's update level.
  if (!root.IsMap()) throw YAML::TypedBadConversion<FailedUpdate>(root.Mark());
  FailedUpdate record;
  record.LastAppliedTimestamp = integer(root, "lastAppliedTimestamp");
  record.UpdateEndLevel = integer(root, "updateEndLevel");
  if (YAML::Node files = root["patchFile"]; files && !files.IsNull()) {
    if (!files.IsMap()) throw YAML::TypedBadConversion<std::map<std::string, patchFile>>(files.Mark());
    for (const auto& kv : files) {
      record.PatchFileMap[utils::ScalarText(kv.first)] = parsePatchFile(kv.second);
    }
  }
  if (YAML::Node wars = root["warFile"]; wars && !wars.IsNull()) {
    if (!wars.IsSequence()) throw YAML::TypedBadConversion<std::vector<std::string>>(wars.Mark());
    for (const auto& war : wars) {
      record.FailedWar.push_back(utils::ScalarText(war));
    }
  }
  return record;
}

void createAndWriteToConflictFle(const std::string& conflictFilePath, const FailedUpdate& patchFailedFiles) {
  const std::string text = SerializeConflicts(patchFailedFiles);
  // A record cut short by a crash would strand the --continue run, so it is
  // written beside the path and renamed over it.
  if (auto err = utils::WriteFileAtomic(conflictFilePath, text, 0644))
    utils::HandleErrorAndExit(utils::Format("unable to write to file '%v'", conflictFilePath), err);
}

FailedUpdate LoadConfigFile(const std::string& file) {
  if (!utils::IsFileExist(file)) utils::PrintMessageAndExit("conflicts.yaml not found");
  utils::Logln("Loading conflicts config file...");
  const std::string text = utils::ReadFile(file);
  utils::Logln("Loading conflicts config file completed successfully");
  try {
    return ParseConflicts(text);
  } catch (const YAML::Exception& e) {
    utils::HandleErrorAndExit(utils::Format("unable to load conflicts.yaml from '%v'.", file), std::string(e.what()));
  }
}

}  // namespace update
