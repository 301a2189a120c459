/*
 * Assembles the simulated parts into one object and describes them to the core as a `Platform`.
 */
#include "platform/sim/SimPlatform.h"

namespace ojovela::sim {

// The dispatcher and log are held by reference and must outlive this object.
SimPlatform::SimPlatform(Dispatcher& dispatcher, Log& log, std::filesystem::path home,
                         MatchProfile profile)
    : dispatcher(dispatcher),
      log(log),
      paths(Paths::forHome(std::move(home))),
      capture(dispatcher),
      engine(dispatcher.clock(), profile),
      session(dispatcher.main()),
      control(dispatcher.main()) {}

Platform SimPlatform::platform() {
    // Designated initializers have to follow the order in which `Platform` declares its fields, so
    // a new field goes at its declared position.
    return Platform{
        .dispatcher = dispatcher,
        .log = log,
        .paths = paths,
        .preferences = preferences,
        .capture = capture,
        .faceEngine = engine,
        .session =
            {
                .systemState = state,
                .inputTaps = taps,
                .trackpad = trackpad,
                .desktop = desktop,
                .keyboardLayouts = layouts,
                .keyPoster = poster,
                .events = session,
                .controlNotifications = control,
                .processActivity = activity,
                .typingPauses = sleeper,
                .typingClock = sleeper,
            },
        .secrets = secrets,
        .account = account,
        .overlay = {.panels = overlay, .lockScreen = lockScreen},
    };
}

std::unique_ptr<SimPlatform> makePlatform(Dispatcher& dispatcher, Log& log,
                                          std::filesystem::path home, MatchProfile profile) {
    // With its copy constructor deleted, a `SimPlatform` can be neither copied nor moved; on the
    // heap, its ownership can pass on while its members keep their addresses.
    return std::make_unique<SimPlatform>(dispatcher, log, std::move(home), profile);
}

}  // namespace ojovela::sim
