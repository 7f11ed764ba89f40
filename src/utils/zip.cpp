// Packing a directory tree into a zip archive. Entries are registered while
// the tree is walked and written when the archive is closed; file entries
// read their file only then (the file source opens lazily), so a large tree
// never holds more than one file open.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <malloc.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "utils/archive.h"
#include "utils/fileops.h"
#include "utils/paths.h"

namespace utils {

namespace {

// The deflate level of the usual zip tools.
constexpr zip_uint32_t deflateLevel = 6;

// Left out of every packed web archive: the tool's own marker file.
constexpr const char* warTrackerName = "META-INF/war-tracker";

// Extended timestamp extra field: the modification time in whole seconds,
// beside the two-second DOS time of the entry header.
constexpr zip_uint16_t extendedTimestampId = 0x5455;

std::string zipText(zip_t* za) { return zip_strerror(za); }

class Packer {
 public:
  Packer(zip_t* za, std::string root) : za_(za), root_(std::move(root)) {}

  size_t entries() const { return entries_; }

  // Adds the entries below the directory path (whose archive name prefix is
  // prefix, empty at the root), in name order, each directory before its contents.
  Error walk(const std::string& path, const std::string& prefix) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return OsError("open", path, errno);
    Error result;
    while (true) {
      errno = 0;
      struct dirent* ent = ::readdir(dir);
      if (!ent) {
        if (errno != 0) result = OsError("readdirent", path, errno);
        break;
      }
      if (std::strcmp(ent->d_name, ".") != 0 && std::strcmp(ent->d_name, "..") != 0) names.emplace_back(ent->d_name);
    }
    ::closedir(dir);
    if (result) return result;
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      const std::string child = JoinPath(path, name);
      const std::string entryName = prefix + name;
      struct stat st;
      if (::lstat(child.c_str(), &st) != 0) return OsError("lstat", child, errno);
      if (S_ISDIR(st.st_mode)) {
        if (auto err = addDirectory(entryName + "/", st)) return err;
        if (auto err = walk(child, entryName + "/")) return err;
      } else if (entryName == warTrackerName) {
        continue;
      } else if (S_ISREG(st.st_mode)) {
        if (auto err = addFile(child, entryName, st)) return err;
      } else if (S_ISLNK(st.st_mode)) {
        if (auto err = addLink(child, entryName, st)) return err;
      } else {
        // Sockets, pipes and devices have no content to pack.
        Logln("Skipping special file:", child);
      }
    }
    return std::nullopt;
  }

 private:
  Error describe(zip_int64_t index, const std::string& name, const struct stat& st, zip_uint32_t dosAttr) {
    const zip_uint64_t i = zip_uint64_t(index);
    const zip_uint32_t unixMode = zip_uint32_t(st.st_mode & (S_IFMT | 07777));
    const zip_uint32_t stamp = zip_uint32_t(st.st_mtime);
    const zip_uint8_t extra[5] = {1, zip_uint8_t(stamp), zip_uint8_t(stamp >> 8), zip_uint8_t(stamp >> 16),
                                  zip_uint8_t(stamp >> 24)};
    if (zip_file_set_external_attributes(za_, i, 0, ZIP_OPSYS_UNIX, (unixMode << 16) | dosAttr) != 0 ||
        zip_file_set_mtime(za_, i, st.st_mtime, 0) != 0 ||
        zip_file_extra_field_set(za_, i, extendedTimestampId, ZIP_EXTRA_FIELD_NEW, extra, sizeof extra,
                                 ZIP_FL_LOCAL | ZIP_FL_CENTRAL) != 0)
      return Format("add %v: %v", name, zipText(za_));
    ++entries_;
    return std::nullopt;
  }

  Error addDirectory(const std::string& name, const struct stat& st) {
    zip_int64_t index = zip_dir_add(za_, name.c_str(), ZIP_FL_ENC_GUESS);
    if (index < 0) return Format("add %v: %v", name, zipText(za_));
    return describe(index, name, st, 0x10);
  }

  Error addFile(const std::string& path, const std::string& name, const struct stat& st) {
    zip_source_t* src = zip_source_file(za_, path.c_str(), 0, -1);
    if (!src) return Format("open %v: %v", path, zipText(za_));
    zip_int64_t index = zip_file_add(za_, name.c_str(), src, ZIP_FL_ENC_GUESS);
    if (index < 0) {
      zip_source_free(src);
      return Format("add %v: %v", name, zipText(za_));
    }
    if (zip_set_file_compression(za_, zip_uint64_t(index), ZIP_CM_DEFLATE, deflateLevel) != 0)
      return Format("add %v: %v", name, zipText(za_));
    return describe(index, name, st, 0);
  }

  // A symbolic link is packed as a link entry holding its target text, as
  // Unix zip tools do; it is not followed.
  Error addLink(const std::string& path, const std::string& name, const struct stat& st) {
    std::vector<char> target(size_t(st.st_size) + 1);
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return OsError("readlink", path, errno);
    void* data = std::malloc(size_t(n) + 1);
    if (!data) return OsError("readlink", path, ENOMEM);
    std::memcpy(data, target.data(), size_t(n));
    zip_source_t* src = zip_source_buffer(za_, data, zip_uint64_t(n), 1);
    if (!src) {
      std::free(data);
      return Format("add %v: %v", name, zipText(za_));
    }
    zip_int64_t index = zip_file_add(za_, name.c_str(), src, ZIP_FL_ENC_GUESS);
    if (index < 0) {
      zip_source_free(src);
      return Format("add %v: %v", name, zipText(za_));
    }
    zip_set_file_compression(za_, zip_uint64_t(index), ZIP_CM_STORE, 0);
    return describe(index, name, st, 0);
  }

  zip_t* za_;
  std::string root_;
  size_t entries_ = 0;
};

// libzip removes an archive that would hold no entry; an empty directory
// still packs into a valid, empty archive.
Error writeEmptyArchive(const std::string& target) {
  static const unsigned char endOfCentralDirectory[22] = {'P', 'K', 5, 6};
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return OsError("open", target, errno);
  bool ok = ::write(fd, endOfCentralDirectory, sizeof endOfCentralDirectory) == ssize_t(sizeof endOfCentralDirectory);
  int err = errno;
  if (::close(fd) != 0 && ok) return OsError("close", target, errno);
  return ok ? Error{} : OsError("write", target, err);
}

// Every file entry gets a fresh deflate state of about half a megabyte. With
// the allocator's defaults that memory goes back to the system after each
// entry and is faulted in again for the next, which costs more than the
// compression of a small file; keeping it in the heap makes packing a tree of
// many small files as fast as the usual zip tools.
void keepCompressorMemory() {
  static std::once_flag once;
  std::call_once(once, [] {
    ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 32 << 20);
  });
}

}  // namespace

Error ZipFolderWithoutBaseDir(const std::string& source, const std::string& target) {
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return OsError("open", target, errno);
  ::close(fd);

  const std::string root = CleanPath(source);
  struct stat st;
  if (::stat(root.c_str(), &st) != 0) return OsError("stat", root, errno);
  if (!S_ISDIR(st.st_mode)) return std::string("source is not a directory");

  int code = 0;
  zip_t* za = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!za) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = Format("open %v: %v", target, zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
  }
  keepCompressorMemory();
  Packer packer(za, root);
  Error walkError = packer.walk(root, "");
  if (packer.entries() == 0) {
    zip_discard(za);
    Error err = writeEmptyArchive(target);
    return walkError ? walkError : err;
  }
  // Closing writes every registered entry and the central directory.
  if (zip_close(za) != 0) {
    std::string text = Format("write %v: %v", target, zipText(za));
    zip_discard(za);
    return walkError ? walkError : Error{text};
  }
  return walkError;
}

}  // namespace utils
