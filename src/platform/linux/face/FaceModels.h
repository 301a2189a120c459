#pragma once

#include <filesystem>

namespace ojovela::linux_platform {

// Where the engine's models live.
struct FaceModels {
    std::filesystem::path landmarks;    // dlib's 68-point shape predictor
    std::filesystem::path recognition;  // the ResNet face recogniser as a dlib network file

    // The Debian 68-point model, and the recogniser converted by the build, else the packaged
    // one in /usr/share/ojovela/ (one in $XDG_DATA_HOME/ojovela/ wins over both).
    static FaceModels defaults();
};

}  // namespace ojovela::linux_platform
