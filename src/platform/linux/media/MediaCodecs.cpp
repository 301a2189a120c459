/*
 * Gives the program its image and video codecs by loading their module on the first request and
 * keeping the outcome in a static. The module owns the returned object, so callers must not delete
 * it.
 */
#include "platform/linux/media/MediaCodecs.h"

#include <mutex>

#include "platform/linux/media/Modules.h"

namespace ojovela::linux_platform {

namespace {

constexpr const char* moduleFile = "libojovela_media.so";
constexpr const char* entryPoint = "ojovela_media_codecs";

struct Loaded {
    MediaCodecs* codecs = nullptr;
    std::string error;
};

Loaded load() {
    Loaded loaded;
    using Entry = MediaCodecs* (*)();
    if (auto* entry =
            reinterpret_cast<Entry>(openModuleEntry(moduleFile, entryPoint, loaded.error)))
        loaded.codecs = entry();
    return loaded;
}

}  // namespace

std::filesystem::path mediaModulePath(const std::filesystem::path& executable,
                                      const std::filesystem::path& buildDir) {
    return modulePath(executable, buildDir, moduleFile);
}

MediaCodecs* mediaCodecs(std::string* error) {
    static std::once_flag once;
    static Loaded loaded;
    // A failure is kept as well: later calls return null with the same reason and do not try to
    // load again.
    std::call_once(once, [] { loaded = load(); });
    if (error && !loaded.codecs) *error = loaded.error;
    return loaded.codecs;
}

}  // namespace ojovela::linux_platform
