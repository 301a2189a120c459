/*
 * Finds a private module from the running program's own path, opens it and looks up one function
 * by name. openModuleEntry() joins the steps; each failure gives null and a reason.
 */
#include "platform/linux/media/Modules.h"

#include <dlfcn.h>

#include <system_error>

namespace ojovela::linux_platform {

namespace {

bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    // Compares whole path components, so /a/build2 is not inside /a/build: the relative path
    // begins with "..".
    const auto relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != ".." && !relative.is_absolute();
}

}  // namespace

std::filesystem::path modulePath(const std::filesystem::path& executable,
                                 const std::filesystem::path& buildDir, const std::string& file) {
    if (!buildDir.empty() && isInside(executable, buildDir))
        return buildDir / "lib" / "ojovela" / "modules" / file;
    // /usr/bin/tool leads to /usr/lib/ojovela/modules.
    return executable.parent_path().parent_path() / "lib" / "ojovela" / "modules" / file;
}

void* openModuleEntryAt(const std::filesystem::path& path, const char* entry, std::string& error) {
    // RTLD_NOW makes an unresolved symbol fail here rather than in a later call; RTLD_LOCAL keeps
    // the module's symbols from libraries loaded afterwards.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = std::string("no se pudo cargar ") + path.string() + ": " + dlerror();
        return nullptr;
    }
    void* function = dlsym(handle, entry);
    if (!function) error = path.string() + " no tiene la entrada " + entry;
    return function;
}

void* openModuleEntry(const std::string& file, const char* entry, std::string& error) {
    std::error_code ec;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        error = "no se sabe dónde está el programa: " + ec.message();
        return nullptr;
    }
    return openModuleEntryAt(modulePath(executable, OJOVELA_BUILD_DIR, file), entry, error);
}

}  // namespace ojovela::linux_platform
