#include "platform/linux/composition/LinuxPlatform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/sim/SimOverlay.h"
#include "shell/AppCore.h"
#include "support/TempDir.h"

#if defined(__SANITIZE_THREAD__)
// GLib, GIO, libsecret and libgcrypt (libsecret's session encryption) are not built for
// ThreadSanitizer and synchronise their own threads with futexes it cannot see; what they do
// among themselves is theirs to answer for.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libglib-2.0.so\n"
           "called_from_lib:libgio-2.0.so\n"
           "called_from_lib:libgobject-2.0.so\n"
           "called_from_lib:libsecret-1.so\n"
           "race:libglib-2.0.so\n"
           "race:libgio-2.0.so\n"
           "race:libgobject-2.0.so\n"
           "race:libsecret-1.so\n"
           "race:libgcrypt.so\n";
}
#endif

namespace ojovela {
namespace {

// Only the test session's Xvfb, buses and throw-away keyring, never the user's own.
bool inTestSession() {
    const char* flag = std::getenv("OJOVELA_TEST_BUS");
    return flag != nullptr && std::string(flag) == "1";
}

// The program's platform on the real adapters, with every place of the user in a temporary
// home: the core builds on it, starts, and hears back from the keyring.
TEST(LinuxPlatform, TheCoreStartsOnTheRealAdaptersWithEveryPlaceInItsHome) {
    if (!inTestSession()) GTEST_SKIP() << "run under scripts/with-test-session.sh";
    test::TempDir home;
    linux_platform::LinuxPlatform::Options options;
    options.paths = Paths::forHome(home.path());
    // The engine's models take seconds to load and have tests of their own.
    options.faceModels = {home / "sin-marcas.dat", home / "sin-huellas.dat"};
    const Paths paths = options.paths;
    RunLoopMainQueue main;
    sim::SimOverlayPlatform overlay;  // the toolkit's windows come with the program
    const auto platform = linux_platform::makePlatform(main, overlay, options);
    {
        AppCore core(platform->platform());
        EXPECT_STREQ(core.store().profile().name, MatchProfile::resnet128().name);
        core.store().enroll({FacePrint(128, 0.1f)}, {FacePrint(128, 0.1f)});
        core.prefs().setRequireBlink(true);

        // Starting loads the password; its answer ends the loop.
        const Connection loaded = core.vault().keychainChanged.connect([&] { main.quit(); });
        main.post([&] { core.buildLockController().start(); });
        main.after(60, [&] { main.quit(); });  // a safety net, not a pause
        main.run();
        EXPECT_FALSE(core.vault().isLoading()) << "the keyring did not answer";
    }
    platform->diagnostics().flush();

    const std::string log = test::readFile(paths.logFile());
    const char* display = std::getenv("DISPLAY");
    const std::string session = display != nullptr
                                    ? std::string("sesión de escritorio: X11 (") + display + ")"
                                    : "sesión de escritorio: sin pantalla X11";
    EXPECT_NE(log.find(session), std::string::npos) << log;
    EXPECT_NE(log.find("Ojovela iniciado: registrado = true"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(paths.storeDirectory() / "faceprints.json"));
    EXPECT_TRUE(std::filesystem::exists(paths.preferencesFile(standardDomainName)));
}

}  // namespace
}  // namespace ojovela
