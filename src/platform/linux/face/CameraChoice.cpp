/*
 * Builds the V4L2 capture layer and, separately, parses the file player's command-line flags. The
 * two functions share no state: the parser only reports a source, a rate and an error for its
 * caller to act on.
 */
#include "platform/linux/face/CameraChoice.h"

#include <charconv>

namespace ojovela::linux_platform {

std::unique_ptr<CaptureSystem> makeCaptureSystem(Dispatcher& dispatcher, Log& log,
                                                 V4l2CaptureSystem::EmitterControlSource emitters) {
    auto system = std::make_unique<V4l2CaptureSystem>(dispatcher, log);
    if (emitters) system->setEmitterControls(std::move(emitters));
    return system;
}

CameraFileFlags takeCameraFileFlags(std::vector<std::string>& arguments) {
    static const std::string sourceFlag = "--camera-file=";
    static const std::string rateFlag = "--camera-file-rate=";
    CameraFileFlags flags;
    bool rateGiven = false;
    std::vector<std::string> rest;
    for (auto& argument : arguments) {
        // "--camera-file-rate=30" fails this test, having "-" where this flag has "=".
        if (argument.starts_with(sourceFlag)) {
            const auto path = argument.substr(sourceFlag.size());
            if (path.empty()) flags.error = "--camera-file necesita una ruta";
            flags.source = path;
        } else if (argument.starts_with(rateFlag)) {
            rateGiven = true;
            const auto text = argument.substr(rateFlag.size());
            double rate = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), rate);
            // The whole text must be a number: "25fps" stops at "f" and is refused. `!(rate > 0)`
            // also refuses NaN, which `rate <= 0` would let through; 240 itself passes.
            if (ec != std::errc() || end != text.data() + text.size() || !(rate > 0) ||
                rate > 240) {
                flags.error =
                    "--camera-file-rate necesita un número de fotogramas por segundo "
                    "entre 0 y 240";
            } else {
                flags.framesPerSecond = rate;
            }
        } else {
            rest.push_back(std::move(argument));
        }
    }
    // Checked after the loop so that the two flags may come in either order; an earlier error is
    // kept.
    if (flags.error.empty() && rateGiven && !flags.source) {
        flags.error = "--camera-file-rate necesita --camera-file";
    }
    arguments = std::move(rest);
    return flags;
}

}  // namespace ojovela::linux_platform
