#include "platform/linux/face/FaceModels.h"

#include <cstdlib>
#include <system_error>

#ifndef OJOVELA_FACE_MODEL_FILE
#define OJOVELA_FACE_MODEL_FILE ""
#endif
// Where the Debian package puts the converted recogniser.
#ifndef OJOVELA_FACE_MODEL_INSTALLED
#define OJOVELA_FACE_MODEL_INSTALLED "/usr/share/ojovela/dlib_face_recognition_resnet.dat"
#endif

namespace ojovela::linux_platform {

namespace {
constexpr const char* kLandmarkModel = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";
constexpr const char* kRecognitionName = "dlib_face_recognition_resnet.dat";
}  // namespace

FaceModels FaceModels::defaults() {
    FaceModels models{kLandmarkModel, OJOVELA_FACE_MODEL_FILE};
    std::filesystem::path data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        data = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        data = std::filesystem::path(home) / ".local/share";
    }
    std::error_code ec;
    // An installed program has no build folder: the package's copy stands in for it.
    if (!std::filesystem::exists(models.recognition, ec))
        models.recognition = OJOVELA_FACE_MODEL_INSTALLED;
    if (!data.empty() && std::filesystem::exists(data / "ojovela" / kRecognitionName, ec))
        models.recognition = data / "ojovela" / kRecognitionName;
    return models;
}

}  // namespace ojovela::linux_platform
