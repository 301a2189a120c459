#pragma once

#include <filesystem>
#include <string>

namespace ojovela::linux_platform {

// The program's private modules: libraries with heavy dependencies (codecs, the face engine)
// that a program opens at first use instead of mapping them at start.

// Where the module `file` is: beside the build tree's programs for a program run from
// `buildDir`, otherwise in lib/ojovela/modules under the program's installation prefix.
// Nothing outside the program's own location steers the path.
std::filesystem::path modulePath(const std::filesystem::path& executable,
                                 const std::filesystem::path& buildDir, const std::string& file);

// Opens the module `file` from where this program's modules are (kept open for the life of
// the process: the objects it makes point into it) and returns its function `entry`; null
// with the reason, in Spanish, in `error`.
void* openModuleEntry(const std::string& file, const char* entry, std::string& error);
// The same for a module at `path`.
void* openModuleEntryAt(const std::filesystem::path& path, const char* entry, std::string& error);

}  // namespace ojovela::linux_platform
