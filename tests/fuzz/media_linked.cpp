// The fuzzers link the codecs in, instrumented, instead of loading the module.
#include "platform/linux/media/MediaCodecs.h"

extern "C" ojovela::linux_platform::MediaCodecs* ojovela_media_codecs();

namespace ojovela::linux_platform {
MediaCodecs* mediaCodecs(std::string*) {
    return ojovela_media_codecs();
}
}  // namespace ojovela::linux_platform
