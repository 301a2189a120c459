/*
 * Puts off loading the engine module until a face call, `prepare` or a file player needs it, then
 * forwards to what the module makes. `engineModule` keeps one process-wide result, a module or an
 * error text, shared by the default opener and the file player. A ModuleFaceEngine makes its inner
 * engine once, on whichever thread asks first: the one `prepare` starts or a caller's own. Other
 * threads asking meanwhile wait for it.
 */
#include "platform/linux/face/ModuleFaceEngine.h"

#include "platform/linux/media/Modules.h"

namespace ojovela::linux_platform {

namespace {

struct Opened {
    EngineModule* module = nullptr;
    std::string error;
};

Opened openOnce() {
    Opened opened;
    using Entry = EngineModule* (*)();
    if (auto* entry = reinterpret_cast<Entry>(
            openModuleEntry(engineModuleFile, engineModuleEntry, opened.error)))
        opened.module = entry();
    return opened;
}

// A camera layer without devices: what a file player that cannot be opened leaves.
class NoCameras final : public CaptureSystem {
  public:
    CameraAuthorization authorizationStatus() const noexcept override {
        return CameraAuthorization::authorized;
    }
    void requestAccess(std::function<void(bool)> completion) override { completion(true); }
    std::vector<CaptureDevice> devices() const override { return {}; }
    CameraOpening open(const CaptureDevice&, StreamSettings) override {
        return {nullptr, "no hay reproductor de archivos"};
    }
};

}  // namespace

// A failed opening is remembered as well: later calls do not try again and get the same text.
// `error` may be null, and is left alone on success.
EngineModule* engineModule(std::string* error) {
    static std::once_flag once;
    static Opened opened;
    std::call_once(once, [] { opened = openOnce(); });
    if (error && !opened.module) *error = opened.error;
    return opened.module;
}

EngineModule* ModuleFaceEngine::openInstalled(std::string& error) {
    return engineModule(&error);
}

ModuleFaceEngine::ModuleFaceEngine(FaceModels models, Log& log, Opener open)
    : models_(std::move(models)), log_(log), open_(std::move(open)) {}

// The background thread uses the members through `this`, so it must end before they are destroyed.
// This can wait for a whole module and model load.
ModuleFaceEngine::~ModuleFaceEngine() {
    if (opener_.joinable()) opener_.join();
}

FaceEngine* ModuleFaceEngine::engine() {
    // After this call `engine_` is not written again, which is why it can be read without a lock.
    std::call_once(opened_, [this] {
        std::string error;
        if (auto* module = open_(error)) {
            engine_ = module->makeEngine(models_, log_);
        } else {
            log_.log("motor facial: no se pudo cargar el módulo (" + error +
                     "); no se verá ninguna cara");
        }
    });
    return engine_.get();
}

void ModuleFaceEngine::prepare() {
    // The module's own loading (some 60 libraries) joins the models' in the background.
    std::call_once(preparing_, [this] {
        // A repeated `prepare` must not get here: assigning to a std::thread that is still
        // joinable ends the process.
        opener_ = std::thread([this] {
            if (auto* inner = engine()) inner->prepare();
        });
    });
}

std::optional<std::vector<FaceObservation>> ModuleFaceEngine::detectFaces(const Frame& frame) {
    auto* inner = engine();
    // Without an engine the result holds an empty list; it is not nullopt.
    if (!inner) return std::vector<FaceObservation>{};
    return inner->detectFaces(frame);
}

std::optional<FaceDetails> ModuleFaceEngine::describeFace(const Frame& frame,
                                                          const FaceObservation& face,
                                                          bool wantPrint) {
    auto* inner = engine();
    if (!inner) return FaceDetails{};
    return inner->describeFace(frame, face, wantPrint);
}

std::unique_ptr<CaptureSystem> makeFileCaptureSystem(Dispatcher& dispatcher, Log& log,
                                                     std::filesystem::path source,
                                                     double framesPerSecond) {
    std::string error;
    if (auto* module = engineModule(&error))
        return module->makeFileCamera(dispatcher, log, std::move(source), framesPerSecond);
    log.log("cámara: no se pudo cargar el módulo del reproductor de archivos (" + error + ")");
    return std::make_unique<NoCameras>();
}

}  // namespace ojovela::linux_platform
