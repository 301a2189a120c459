#include "platform/linux/media/MediaCodecs.h"

#include <dlfcn.h>

#include <mutex>
#include <system_error>

namespace ojovela::linux_platform {

namespace {

constexpr const char* moduleFile = "libojovela_media.so";
constexpr const char* entryPoint = "ojovela_media_codecs";

bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const auto relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != ".." && !relative.is_absolute();
}

struct Loaded {
    MediaCodecs* codecs = nullptr;
    std::string error;
};

Loaded load() {
    std::error_code ec;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {nullptr, "no se sabe dónde está el programa: " + ec.message()};
    const auto path = mediaModulePath(executable, OJOVELA_BUILD_DIR);
    // Kept for the life of the process: the codecs' objects point into it.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return {nullptr, std::string("no se pudo cargar ") + path.string() + ": " + dlerror()};
    using Entry = MediaCodecs* (*)();
    auto* entry = reinterpret_cast<Entry>(dlsym(handle, entryPoint));
    if (!entry) return {nullptr, path.string() + " no es el módulo de códecs de Ojovela"};
    return {entry(), {}};
}

}  // namespace

std::filesystem::path mediaModulePath(const std::filesystem::path& executable,
                                      const std::filesystem::path& buildDir) {
    if (!buildDir.empty() && isInside(executable, buildDir))
        return buildDir / "lib" / "ojovela" / "modules" / moduleFile;
    return executable.parent_path().parent_path() / "lib" / "ojovela" / "modules" / moduleFile;
}

MediaCodecs* mediaCodecs(std::string* error) {
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = load(); });
    if (error && !loaded.codecs) *error = loaded.error;
    return loaded.codecs;
}

}  // namespace ojovela::linux_platform
