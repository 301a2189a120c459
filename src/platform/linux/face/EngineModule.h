#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "base/Dispatch.h"
#include "base/Log.h"
#include "face/CaptureSystem.h"
#include "face/FaceEngine.h"
#include "platform/linux/face/FaceModels.h"

namespace ojovela::linux_platform {

// dlib, OpenBLAS and OpenCV's core add some 11 MB to a program that only waits in the tray.
// The dlib engine and the file player live in a module that the tray program opens at first
// use. The module links no copy of the program's libraries: what it needs from the program
// comes through these interfaces, so no queue, log or other state of the program is duplicated.
class EngineModule {
  public:
    virtual ~EngineModule() = default;
    // The dlib engine, its models loaded lazily as ever.
    virtual std::unique_ptr<FaceEngine> makeEngine(FaceModels models, Log& log) = 0;
    // The file player (FileCaptureSystem).
    virtual std::unique_ptr<CaptureSystem> makeFileCamera(Dispatcher& dispatcher, Log& log,
                                                          std::filesystem::path source,
                                                          double framesPerSecond) = 0;
};

inline constexpr const char* engineModuleFile = "libojovela_engine.so";
inline constexpr const char* engineModuleEntry = "ojovela_engine_module";

// The module, opened once by whichever thread asks first; null when it cannot be opened, with
// the reason in `error`. Blocks for the loading (tens of milliseconds): never on the main queue.
EngineModule* engineModule(std::string* error = nullptr);

}  // namespace ojovela::linux_platform
