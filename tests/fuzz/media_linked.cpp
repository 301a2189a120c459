// The fuzzers link the codecs in, instrumented, instead of loading the module.
#include "platform/linux/media/MediaCodecs.h"
#include "platform/linux/media/MediaPictures.h"

extern "C" ojovela::linux_platform::MediaCodecs* ojovela_media_codecs();
extern "C" ojovela::linux_platform::MediaPictures* ojovela_media_pictures();

namespace ojovela::linux_platform {
MediaCodecs* mediaCodecs(std::string*) {
    return ojovela_media_codecs();
}
MediaPictures* mediaPictures(std::string*) {
    return ojovela_media_pictures();
}
}  // namespace ojovela::linux_platform
