#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "store/EmitterControls.h"

namespace ojovela::ctl {

// The camera for `probar` and `instantanea`: the V4L2 devices, or the file player when
// `cameraFlags` name one (--camera-file=PATH [--camera-file-rate=N]).
struct CameraChoice {
    std::vector<std::string> cameraFlags;
    // The stored emitter controls, set as the program sets them; empty: none.
    std::function<std::vector<EmitterControl>()> emitters;
};

// Live readings of the face authenticator against a copy of the user's face store (the user's
// own file is never written), one line each, until SIGINT or SIGTERM; then the camera is
// released and the function returns 0. 1 when the camera or the store cannot be opened.
int runProbe(const CameraChoice& camera, const std::filesystem::path& storeDirectory,
             std::ostream& out, std::ostream& err);

// Saves the next frame as DIR/ojovela-AAAAMMDD-HHMMSS.jpg and prints its path.
int runSnapshot(const CameraChoice& camera, const std::filesystem::path& directory,
                std::ostream& out, std::ostream& err);

}  // namespace ojovela::ctl

namespace ojovela::ctl {

struct CtlStatus;

// The store's counts as the program would read them, from a copy of its folder.
void readStoreCounts(const std::filesystem::path& storeDirectory, CtlStatus& status);

}  // namespace ojovela::ctl
