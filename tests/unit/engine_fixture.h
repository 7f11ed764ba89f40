#pragma once
// Fixtures for the update engine's tests: a tool home and an active product
// in a temporary directory, update archives made on the spot in the update
// cache, and runs that end through the exit functions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/layout.h"
#include "product/summary.h"
#include "update/engine.h"
#include "update/records.h"
#include "utils/messages.h"

namespace enginefx {

namespace fs = std::filesystem;

inline void write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

inline bool lexists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Every file below root, relative and sorted, with its content ("->" and the
// target for a link): a whole tree in one comparable value.
inline std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(fs::symlink_status(root))) return out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), root).string();
    if (it->is_symlink()) out[rel] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_regular_file()) out[rel] = read(it->path().string());
    else out[rel + "/"] = "";
  }
  return out;
}

// One archive entry: a name ending in "/" is a directory; a link entry
// records its target as content with S_IFLNK.
struct Entry {
  std::string name;
  std::string content;
  bool link = false;
};

inline void makeZip(const std::string& path, const std::vector<Entry>& entries) {
  fs::create_directories(fs::path(path).parent_path());
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  for (const auto& e : entries) {
    const bool dir = !e.name.empty() && e.name.back() == '/';
    zip_int64_t index;
    if (dir) {
      index = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_RAW);
    } else {
      void* data = std::malloc(e.content.size() + 1);
      std::copy(e.content.begin(), e.content.end(), static_cast<char*>(data));
      zip_source_t* src = zip_source_buffer(za, data, e.content.size(), 1);
      index = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
    }
    ASSERT_GE(index, 0) << e.name;
    const zip_uint32_t mode = dir ? (S_IFDIR | 0755) : e.link ? (S_IFLNK | 0777) : (S_IFREG | 0644);
    zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, mode << 16);
  }
  ASSERT_EQ(zip_close(za), 0);
}

// What a run left on the standard streams, and how it ended.
struct Outcome {
  bool exited = false;
  int status = 0;
  std::string out;
  std::string err;
};

template <class F>
Outcome run(F&& f) {
  Outcome o;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  try {
    f();
  } catch (const utils::Exit& e) {
    o.exited = true;
    o.status = e.status;
  }
  o.out = testing::internal::GetCapturedStdout();
  o.err = testing::internal::GetCapturedStderr();
  return o;
}

inline std::string exitLine(const std::string& message) { return "orvex-update: " + message + "\n"; }

constexpr const char* kPlatform = "talvek";
constexpr const char* kVersion = "4.4.0";

// A tool home, an active product and a working distribution in a fresh
// temporary directory, set in the process-wide configuration record.
struct Workspace {
  std::string root;
  std::string home;    // tool home
  std::string active;  // active product
  std::string dist;    // working (updated) distribution

  Workspace() {
    std::string tmpl = (fs::temp_directory_path() / "orvex-engine-XXXXXX").string();
    EXPECT_NE(::mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    config::inPlaceConfig = {};
    auto& c = config::inPlaceConfig;
    c.InPlaceHome = root + "/home/.orvex-updates";
    c.ActiveProdDir = root + "/active";
    c.UUID = "3f1c";
    c.Channel = "full";
    c.Product.Pattern = "talvek-4.4.0";
    c.Product.Name = "talvek";
    home = c.InPlaceHome;
    active = c.ActiveProdDir;
    dist = config::UpdatedDist(c);
    fs::create_directories(active + "/updates");
    fs::create_directories(dist);
    update::ResetEngineState();
    product::InPlaceUpdateSummary = {};
    utils::DisableVerboseMode();
  }
  ~Workspace() {
    utils::DisableVerboseMode();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // Places an update archive in the update cache: the files lie below
  // <stem>/talvek.home as an archive of the vendor has them.
  std::string putArchive(const std::string& name, const std::map<std::string, std::string>& files,
                         const std::string& platform = kPlatform, const std::string& version = kVersion) {
    const std::string stem = name.substr(0, name.size() - 4);
    std::vector<Entry> entries{{stem + "/talvek.home/", ""}};
    for (const auto& [path, content] : files) entries.push_back({stem + "/talvek.home/" + path, content});
    const std::string archive = config::UpdateCacheDir(config::inPlaceConfig, platform, version) + "/" + name;
    makeZip(archive, entries);
    return archive;
  }
};

// One update of a listing: its number, timestamp, file lists and the files of
// its archive.
struct Update {
  std::string no;
  int64_t ts = 0;
  std::vector<std::string> modified;
  std::vector<std::string> added;
  std::vector<std::string> removed;
  std::map<std::string, std::string> files;  // archive content below talvek.home
};

inline std::string archiveName(const std::string& no) { return "ORVEX-TALVEK-UPDATE-4.4.0-" + no + ".zip"; }

// The listing of the updates (in the given order) as the service would send
// it, with their archives placed in the cache.
struct Listing {
  utils::UpdateResponse resp;
  std::vector<update::UpdatesInfo> list;
};

inline Listing makeListing(Workspace& ws, const std::vector<Update>& updates) {
  update::UpdatesResponse reply;
  reply.PlatformName = kPlatform;
  reply.PlatformVersion = kVersion;
  for (const auto& u : updates) {
    update::UpdatesInfo info;
    info.UpdateNo = u.no;
    info.Timestamp = u.ts;
    info.DownloadURL = "https://127.0.0.1/updates/" + archiveName(u.no);
    info.ValidModifiedFiles = u.modified;
    info.ValidAddedFiles = u.added;
    info.ValidRemovedFiles = u.removed;
    reply.Updates.push_back(info);
    ws.putArchive(archiveName(u.no), u.files);
  }
  Listing l;
  l.resp = update::BuildRequiredUpdateList(reply);
  l.list = reply.Updates;
  return l;
}

}  // namespace enginefx
