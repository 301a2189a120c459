// The module behind EngineModule: the dlib engine and the file player.
#include "platform/linux/face/DlibFaceEngine.h"
#include "platform/linux/face/EngineModule.h"
#include "platform/linux/face/FileCapture.h"

namespace ojovela::linux_platform {
namespace {

// Stateless: both methods only build an object and hand its ownership to the caller.
class DlibEngineModule final : public EngineModule {
  public:
    std::unique_ptr<FaceEngine> makeEngine(FaceModels models, Log& log) override {
        // The shrink factor and the full-search interval stay at the engine's defaults, 2 and 5.
        return std::make_unique<DlibFaceEngine>(std::move(models), log);
    }
    std::unique_ptr<CaptureSystem> makeFileCamera(Dispatcher& dispatcher, Log& log,
                                                  std::filesystem::path source,
                                                  double framesPerSecond) override {
        return std::make_unique<FileCaptureSystem>(dispatcher, log, std::move(source),
                                                   framesPerSecond);
    }
};

}  // namespace
}  // namespace ojovela::linux_platform

// C linkage keeps the name unmangled, so it matches the string in engineModuleEntry; the two must
// change together.
extern "C" __attribute__((visibility("default"))) ojovela::linux_platform::EngineModule*
ojovela_engine_module() {
    // Built on the first call, which C++ makes thread-safe. The caller borrows the pointer and
    // must not delete it.
    static ojovela::linux_platform::DlibEngineModule module;
    return &module;
}
