/*
 * Loads the module's picture functions on the first request and keeps the result, or the reason
 * for failure, for all later calls. The returned object belongs to the module; callers must not
 * delete it.
 */
#include "platform/linux/media/MediaPictures.h"

#include <mutex>

#include "platform/linux/media/Modules.h"

namespace ojovela::linux_platform {

MediaPictures* mediaPictures(std::string* error) {
    static std::once_flag once;
    static MediaPictures* pictures = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        using Entry = MediaPictures* (*)();
        if (auto* entry = reinterpret_cast<Entry>(
                openModuleEntry("libojovela_media.so", "ojovela_media_pictures", failure)))
            pictures = entry();
    });
    if (error && !pictures) *error = failure;
    return pictures;
}

}  // namespace ojovela::linux_platform
