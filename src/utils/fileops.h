#pragma once
// Basic file operations shared by every stage. Each ends the run on failure
// through HandleErrorAndExit with its own message, so callers never see one.
// Deleting never follows a symbolic link: removing a tree removes the links in
// it, not what they point at; writing a file replaces a link at its path
// rather than writing through it.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "utils/messages.h"

namespace utils {

// True if the path exists (file or directory); any error other than "does not
// exist" ends the run with "unable to read file '<path>'".
bool IsFileExist(const std::string& path);

// Creates the path and its missing parents (0755) when it does not exist.
void CreateDirIfNotExists(const std::string& path);

// True when the directory holds no entry; a directory that cannot be opened
// ends the run with "unable to read folder".
bool IsDirEmpty(const std::string& path);

// The whole content of a small file.
std::string ReadFile(const std::string& path);

// Creates or truncates the file (with mode when created) and writes bytes.
void WriteFile(const std::string& path, std::string_view bytes, mode_t mode);

// Removes the path and everything below it; a missing path is no error.
void DeleteDirectories(const std::string& path);

// What DeleteDirectories does, without logging or ending the run: the cause
// of a failure is returned.
Error RemoveTree(const std::string& path);

// Removes a file (or empty directory) when it can be examined; otherwise does nothing.
void DeleteFileIfExists(const std::string& path);

// Helpers for the file and archive operations that report their errors.

// "<op> <path>: <system message>", the cause text of a failed system call.
std::string OsError(std::string_view op, std::string_view path, int err);

// Creates path and its missing parents with mode (an existing directory, or a
// link to one, is accepted).
Error MakeDirAll(const std::string& path, mode_t mode);

}  // namespace utils
