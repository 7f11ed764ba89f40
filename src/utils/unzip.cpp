// Unpacking zip archives. Every entry's output path is resolved against the
// target with TryJoinPath and then opened step by step from a descriptor of
// the target, one directory at a time and never through a symbolic link, so
// neither a crafted name nor a link already in the target can make an entry
// land outside it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

#include "utils/archive.h"
#include "utils/fileops.h"
#include "utils/paths.h"

namespace utils {

namespace {

constexpr size_t unzipBufferSize = 256 * 1024;

// The three ways an entry's metadata can mark it as a directory, and its
// permission bits: from the Unix mode when the archive was made on Unix,
// otherwise the usual defaults (read-only files per the MS-DOS attribute).
struct EntryKind {
  bool isDir = false;
  mode_t perm = 0666;
};

EntryKind entryKind(zip_t* za, zip_uint64_t index, const std::string& name) {
  EntryKind kind;
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  bool haveAttr = zip_file_get_external_attributes(za, index, 0, &opsys, &attr) == 0;
  kind.isDir = !name.empty() && name.back() == '/';
  if (haveAttr && opsys == ZIP_OPSYS_UNIX) {
    mode_t mode = mode_t(attr >> 16);
    if (S_ISDIR(mode)) kind.isDir = true;
    kind.perm = mode & 0777;
    if (kind.perm == 0) kind.perm = kind.isDir ? 0777 : 0666;
  } else {
    if (haveAttr && (attr & 0x10)) kind.isDir = true;
    kind.perm = kind.isDir ? 0777 : ((haveAttr && (attr & 0x01)) ? 0444 : 0666);
  }
  return kind;
}

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(-1); }
  void reset(int f) {
    if (fd >= 0) ::close(fd);
    fd = f;
  }
};

std::vector<std::string> splitPath(const std::string& rel) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < rel.size()) {
    size_t j = rel.find('/', i);
    if (j == std::string::npos) j = rel.size();
    if (j > i) parts.push_back(rel.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// The target directory and the directories below it that entries write into.
class TargetTree {
 public:
  TargetTree(std::string root, const UnzipRules& rules) : root_(std::move(root)), rules_(rules) {}

  // Opens (creating when missing, with mode) the directory rel below the
  // root. A symbolic link on the way is refused as an illegal path of
  // outPath; anything else in the way is an ordinary failure.
  Error openDir(const std::string& rel, mode_t mode, const std::string& outPath, int& dirFd) {
    if (auto err = openRoot()) return err;
    if (rel.empty()) {
      dirFd = rootFd_.fd;
      return std::nullopt;
    }
    if (cacheFd_.fd >= 0 && rel == cacheRel_) {
      dirFd = cacheFd_.fd;
      return std::nullopt;
    }
    int current = rootFd_.fd;
    Fd step;
    std::string walked = root_;
    for (const auto& part : splitPath(rel)) {
      walked += "/" + part;
      int next = ::openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0 && errno == ENOENT) {
        if (::mkdirat(current, part.c_str(), mode) != 0 && errno != EEXIST) return OsError("mkdir", walked, errno);
        next = ::openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      }
      if (next < 0) {
        int err = errno;
        struct stat st;
        if (::fstatat(current, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
          return Format("%s: illegal file path", outPath);
        return OsError("mkdir", walked, err == ELOOP ? ENOTDIR : err);
      }
      step.reset(next);
      current = next;
    }
    cacheRel_ = rel;
    cacheFd_.reset(step.fd);
    step.fd = -1;
    dirFd = cacheFd_.fd;
    return std::nullopt;
  }

 private:
  Error openRoot() {
    if (rootFd_.fd >= 0) return std::nullopt;
    if (auto err = MakeDirAll(root_, rules_.createTarget ? 0755 : rules_.parentMode)) return err;
    int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return OsError("open", root_, errno);
    rootFd_.reset(fd);
    return std::nullopt;
  }

  std::string root_;
  const UnzipRules& rules_;
  Fd rootFd_;
  std::string cacheRel_;
  Fd cacheFd_;
};

std::string zipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

struct ZipReader {
  zip_t* za = nullptr;
  ~ZipReader() {
    if (za) zip_discard(za);
  }
};

struct EntryReader {
  zip_file_t* zf = nullptr;
  ~EntryReader() {
    if (zf) zip_fclose(zf);
  }
};

// Copies the entry's bytes into the open output file.
Error streamEntry(zip_file_t* zf, int out, char* buf, const std::string& name, const std::string& outPath) {
  while (true) {
    zip_int64_t n = zip_fread(zf, buf, unzipBufferSize);
    if (n < 0) return Format("read %v: %v", name, zip_file_strerror(zf));
    if (n == 0) return std::nullopt;
    const char* p = buf;
    while (n > 0) {
      ssize_t w = ::write(out, p, size_t(n));
      if (w < 0) {
        if (errno == EINTR) continue;
        return OsError("write", outPath, errno);
      }
      p += w;
      n -= w;
    }
  }
}

}  // namespace

Error UnzipArchive(const std::string& archive, const std::string& target, const UnzipRules& rules) {
  const std::string root = CleanPath(target);
  if (rules.createTarget) {
    if (auto err = MakeDirAll(root, 0755)) return err;
  }
  int code = 0;
  ZipReader reader;
  reader.za = zip_open(archive.c_str(), ZIP_RDONLY, &code);
  if (!reader.za) return Format("open %v: %v", archive, zipErrorText(code));

  TargetTree tree(root, rules);
  std::unique_ptr<char[]> buf(new char[unzipBufferSize]);
  const zip_int64_t count = zip_get_num_entries(reader.za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const zip_uint64_t index = zip_uint64_t(i);
    EntryReader entry;
    entry.zf = zip_fopen_index(reader.za, index, 0);
    const char* rawName = zip_get_name(reader.za, index, 0);
    const std::string name = rawName ? rawName : "";
    if (!entry.zf) return Format("open %v: %v", name, zip_strerror(reader.za));

    // The output path must lie strictly below the target; absolute names are
    // refused rather than re-rooted.
    const std::string outPath = CleanPath(root + "/" + name);
    auto joined = TryJoinPath(root, {name});
    if (name.empty() || name.front() == '/' || !joined || *joined == root)
      return Format("%s: illegal file path", outPath);
    std::string rel = *joined;
    if (root == "/") rel.erase(0, 1);
    else if (root != ".") rel.erase(0, root.size() + 1);

    const EntryKind kind = entryKind(reader.za, index, name);
    if (kind.isDir) {
      int dirFd = -1;
      Error err = tree.openDir(rel, rules.keepDirMode ? kind.perm : 0777, outPath, dirFd);
      if (err && !rules.ignoreDirFailures) return err;
      continue;
    }

    const size_t slash = rel.rfind('/');
    const std::string parentRel = slash == std::string::npos ? "" : rel.substr(0, slash);
    const std::string base = slash == std::string::npos ? rel : rel.substr(slash + 1);
    int parentFd = -1;
    if (auto err = tree.openDir(parentRel, rules.parentMode, outPath, parentFd)) return err;
    int out = ::openat(parentFd, base.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kind.perm);
    if (out < 0) {
      int err = errno;
      struct stat st;
      if (::fstatat(parentFd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return Format("%s: illegal file path", outPath);
      return OsError("open", outPath, err);
    }
    Error err = streamEntry(entry.zf, out, buf.get(), name, outPath);
    if (::close(out) != 0 && !err && !rules.ignoreCloseFailures) err = OsError("close", outPath, errno);
    if (err) return err;
  }
  return std::nullopt;
}

Error ForEachArchiveEntry(const std::string& archive, const std::function<bool(const std::string&)>& visit) {
  int code = 0;
  ZipReader reader;
  reader.za = zip_open(archive.c_str(), ZIP_RDONLY, &code);
  if (!reader.za) return Format("open %v: %v", archive, zipErrorText(code));
  const zip_int64_t count = zip_get_num_entries(reader.za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* rawName = zip_get_name(reader.za, zip_uint64_t(i), 0);
    if (rawName && !visit(rawName)) break;
  }
  return std::nullopt;
}

Error UnzipFile(const std::string& archive, const std::string& target) {
  return UnzipArchive(archive, target,
                      UnzipRules{.createTarget = true,
                                 .parentMode = 0755,
                                 .keepDirMode = true,
                                 .ignoreDirFailures = true,
                                 .ignoreCloseFailures = true});
}

void ExtractIfDirDoesntExist(const std::string& archive, const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 && errno == ENOENT) (void)UnzipFile(archive, dir);
}

}  // namespace utils
