#include "app/ctl/Ctl.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/sim/MemoryPreferences.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/VirtualDispatcher.h"
#include "shell/AppCore.h"
#include "support/Prints.h"
#include "support/TempDir.h"

namespace ojovela::ctl {
namespace {

// The bus, the files and the camera as a script: records what the command asked for.
class FakePorts final : public CtlPorts {
  public:
    std::optional<std::string> running;  // the program's status JSON when it runs
    std::vector<std::string> calls;
    std::filesystem::path log = "/nonexistent/Ojovela.log";
    std::shared_ptr<sim::MemoryPreferencesDomain> emitters =
        std::make_shared<sim::MemoryPreferencesDomain>();

    std::optional<std::string> programStatus() override { return running; }
    void storedFacts(CtlStatus& status) override {
        calls.push_back("storedFacts");
        status.prints = 4;
    }
    void localFacts(CtlStatus& status) override {
        status.cameraAllowed = true;
        status.keyPosting = KeyPosting::allowed;
        status.keepAlive = "unidad systemd";
        status.sessionType = "x11";
    }
    bool sendControl(const std::string& member, const std::optional<std::string>& text) override {
        calls.push_back("signal " + member + (text ? " " + *text : ""));
        return true;
    }
    std::filesystem::path logFile() override { return log; }
    int followLog(std::ostream&, std::ostream&) override {
        calls.push_back("follow");
        return 0;
    }
    int analyze(const std::vector<std::string>& files, std::ostream&, std::ostream&) override {
        calls.push_back("analyze " + join(files));
        return 0;
    }
    int probe(const std::vector<std::string>& flags, std::ostream&, std::ostream&) override {
        calls.push_back("probe " + join(flags));
        return 0;
    }
    int snapshot(const std::filesystem::path& directory, const std::vector<std::string>& flags,
                 std::ostream&, std::ostream&) override {
        calls.push_back("snapshot " + directory.string() +
                        (flags.empty() ? "" : " " + join(flags)));
        return 0;
    }
    std::shared_ptr<PreferencesDomain> emitterDomain() override { return emitters; }

  private:
    static std::string join(const std::vector<std::string>& words) {
        std::string text;
        for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
        return text;
    }
};

struct CtlRun {
    int status;
    std::string out, err;
};

CtlRun run(const std::vector<std::string>& arguments, FakePorts& ports) {
    std::ostringstream out, err;
    const int status = runCtl(arguments, ports, "1.2.3", out, err);
    return {status, out.str(), err.str()};
}

// The running program's answer, with the screen locked or not.
std::string programAnswer(bool screenLocked) {
    CtlStatus status;
    status.running = true;
    status.prints = 2;
    status.screenLocked = screenLocked;
    status.lockSource = "logind";
    return statusJson(status).dump();
}

const std::string runningStatus = programAnswer(false);

struct LineCase {
    const char* name;
    std::vector<std::string> arguments;
    bool programRunning;
    int status;
    const char* call;     // what reached the ports; "" for nothing
    const char* message;  // a part of stdout (status 0) or stderr
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class CtlLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CtlLineTest, ExitCodeMessageAndAction) {
    const LineCase& c = GetParam();
    FakePorts ports;
    if (c.programRunning) ports.running = runningStatus;
    const CtlRun result = run(c.arguments, ports);

    EXPECT_EQ(result.status, c.status) << result.err;
    const std::string& text = c.status == exitOk ? result.out : result.err;
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    const std::string calls = ports.calls.empty() ? "" : ports.calls.back();
    if (std::string(c.call) != "storedFacts") {
        EXPECT_EQ(calls, c.call);
    }
    if (c.status == exitUsage) {
        EXPECT_TRUE(ports.calls.empty()) << "a wrong command line does nothing";
        EXPECT_TRUE(result.out.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CtlLineTest,
    ::testing::Values(
        LineCase{"empty", {}, true, exitUsage, "", "falta la orden"},
        LineCase{"unknown", {"borrar"}, true, exitUsage, "", "orden desconocida «borrar»"},
        LineCase{"englishName", {"status"}, true, exitUsage, "", "orden desconocida"},
        LineCase{"help", {"--help"}, false, exitOk, "", "Códigos de salida"},
        LineCase{"helpWord", {"ayuda"}, false, exitOk, "", "instantanea CARPETA"},
        LineCase{"version", {"--version"}, false, exitOk, "", "ojovela-ctl 1.2.3\n"},
        LineCase{"statusText", {"estado"}, true, exitOk, "", "Ojovela: en marcha"},
        LineCase{"statusLockSource", {"estado"}, true, exitOk, "", "bloqueo: logind\n"},
        LineCase{"statusStopped", {"estado"}, false, exitOk, "storedFacts", "no está en marcha"},
        LineCase{"statusBadFlag", {"estado", "--yaml"}, true, exitUsage, "", "«--yaml»"},
        LineCase{"guide", {"guia"}, true, exitOk, "signal guide", "enviado"},
        LineCase{"guideArgument", {"guia", "ya"}, true, exitUsage, "", "no admite argumentos"},
        LineCase{"guideNotRunning", {"guia"}, false, exitFailure, "", "no está en marcha"},
        LineCase{"simulate", {"simular"}, true, exitOk, "signal simulate", "enviado"},
        LineCase{"demo", {"demo"}, true, exitOk, "signal demo", "enviado"},
        LineCase{"demoFailure", {"demo", "fallo"}, true, exitOk, "signal demo fallo", "enviado"},
        LineCase{"demoOther", {"demo", "éxito"}, true, exitUsage, "", "solo admite «fallo»"},
        LineCase{"demoTwo", {"demo", "fallo", "fallo"}, true, exitUsage, "", "solo admite"},
        LineCase{
            "analyze", {"analizar", "a.jpg", "b.png"}, false, exitOk, "analyze a.jpg b.png", ""},
        LineCase{"analyzeNothing", {"analizar"}, false, exitUsage, "", "falta al menos una imagen"},
        LineCase{"follow", {"registro", "-f"}, false, exitOk, "follow", ""},
        LineCase{"logMissing", {"registro"}, false, exitFailure, "", "aún no hay registro"},
        LineCase{"logBadFlag", {"registro", "-n"}, false, exitUsage, "", "«-n»"},
        LineCase{"snapshot", {"instantanea", "/tmp/x"}, false, exitOk, "snapshot /tmp/x", ""},
        LineCase{"snapshotFileCamera",
                 {"instantanea", "--camera-file=v.mp4", "/tmp/x"},
                 false,
                 exitOk,
                 "snapshot /tmp/x --camera-file=v.mp4",
                 ""},
        LineCase{"snapshotNoFolder", {"instantanea"}, false, exitUsage, "", "una carpeta"},
        LineCase{
            "snapshotTwoFolders", {"instantanea", "a", "b"}, false, exitUsage, "", "y solo una"},
        LineCase{"probe", {"probar"}, true, exitOk, "probe ", ""},
        LineCase{"probeStopped",
                 {"probar", "--camera-file=f"},
                 false,
                 exitOk,
                 "probe --camera-file=f",
                 ""},
        LineCase{"probeBadFlag", {"probar", "--rapido"}, true, exitUsage, "", "«--rapido»"},
        LineCase{"emitterList", {"emisor"}, false, exitOk, "", "ningún control de emisor"},
        LineCase{"emitterHalf", {"emisor", "IR", "14"}, false, exitUsage, "", "emisor CÁMARA"},
        LineCase{"emitterRemoveTypo", {"emisor", "IR", "quitar"}, false, exitUsage, "", "--quitar"},
        LineCase{"emitterBadHex",
                 {"emisor", "IR", "14", "6", "01zz"},
                 false,
                 exitUsage,
                 "",
                 "hexadecimal"},
        LineCase{"emitterUnitZero",
                 {"emisor", "IR", "0", "6", "01"},
                 false,
                 exitUsage,
                 "",
                 "la unidad debe ser un número de 1 a 255"},
        LineCase{"emitterRemoveNone",
                 {"emisor", "IR", "--quitar"},
                 false,
                 exitFailure,
                 "",
                 "no hay ningún control de emisor para «IR»"}),
    [](const auto& info) { return std::string(info.param.name); });

// Stored in the emitter domain, listed, replaced per camera and removed; the program itself
// need not run.
TEST(CtlEmitterTest, StoresListsReplacesAndRemovesPerCamera) {
    FakePorts ports;
    CtlRun result =
        run({"emisor", "Integrated IR Camera", "14", "0x06", "0103020000000000"}, ports);
    ASSERT_EQ(result.status, exitOk) << result.err;
    EXPECT_NE(result.out.find("guardado: Integrated IR Camera: unidad 14, selector 6, bytes "
                              "0103020000000000"),
              std::string::npos);
    ASSERT_EQ(run({"emisor", "Otra IR", "4", "9", "FF"}, ports).status, exitOk);
    ASSERT_EQ(run({"emisor", "Integrated IR Camera", "14", "6", "01"}, ports).status, exitOk);
    EXPECT_EQ(run({"emisor"}, ports).out,
              "Integrated IR Camera: unidad 14, selector 6, bytes 01\n"
              "Otra IR: unidad 4, selector 9, bytes ff\n");
    EXPECT_EQ(ports.emitters->stored().at("emitterControls").size(), 2u);

    result = run({"emisor", "Otra IR", "--quitar"}, ports);
    EXPECT_EQ(result.status, exitOk);
    EXPECT_EQ(run({"emisor"}, ports).out,
              "Integrated IR Camera: unidad 14, selector 6, bytes 01\n");
    ASSERT_EQ(run({"emisor", "Integrated IR Camera", "--quitar"}, ports).status, exitOk);
    EXPECT_FALSE(ports.emitters->stored().contains("emitterControls"));

    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(run({"emisor", "c" + std::to_string(i), "1", "1", "00"}, ports).status, exitOk);
    }
    result = run({"emisor", "c8", "1", "1", "00"}, ports);
    EXPECT_EQ(result.status, exitFailure);
    EXPECT_NE(result.err.find("ya hay 8 controles"), std::string::npos);
    EXPECT_EQ(run({"emisor", "c0", "2", "2", "01"}, ports).status, exitOk) << "a replacement fits";
}

// The lock screen's scan owns the camera while the screen is locked.
TEST(CtlProbeTest, RefusesWhileTheScreenIsLocked) {
    FakePorts ports;
    ports.running = programAnswer(true);
    const CtlRun result = run({"probar"}, ports);
    EXPECT_EQ(result.status, exitFailure);
    EXPECT_NE(result.err.find("la pantalla está bloqueada"), std::string::npos);
    EXPECT_TRUE(ports.calls.empty());
}

TEST(CtlStatusTest, AnUnreadableAnswerIsAFailure) {
    FakePorts ports;
    ports.running = R"({"running": true})";
    const CtlRun result = run({"estado", "--json"}, ports);
    EXPECT_EQ(result.status, exitFailure);
    EXPECT_TRUE(result.out.empty());
}

// The lock screen the running program detected, in the text and in --json; an older program's
// answer, without these fields, still reads.
TEST(CtlStatusTest, NamesTheDetectedLockScreenAndWhatIsWatched) {
    struct Case {
        const char* what;
        LockStateReport report;
        const char* lockSource;
        std::vector<std::string> lines;  // parts of the text
    };
    const std::vector<std::string> watched{"org.mate.ScreenSaver", "ventana X11"};
    const Case cases[] = {
        {"none seen yet",
         {watched, false, std::nullopt},
         "ninguna",
         {"Bloqueo vigilado por: org.mate.ScreenSaver, ventana X11\n",
          "Pantalla de bloqueo: ninguna vista aún\n"}},
        {"i3lock",
         {watched, true, LockScreenInfo{"i3lock", "ventana X11"}},
         "ventana X11",
         {"Fuente del estado de bloqueo: ventana X11\n",
          "Pantalla de bloqueo: i3lock (vista por ventana X11)\n",
          "Escritura en la pantalla de bloqueo: sí"}},
        {"unnamed",
         {{"logind"}, true, LockScreenInfo{"", "logind"}},
         "logind",
         {"Pantalla de bloqueo: sin identificar (vista por logind)\n",
          "al ritmo por defecto (pantalla sin identificar)"}},
    };
    for (const Case& c : cases) {
        CtlStatus status;
        status.running = true;
        setLockState(status, c.report);
        status.typingPath = "teclado virtual de Wayland (no XTest: …)";
        FakePorts ports;
        ports.running = statusJson(status).dump();
        const CtlRun text = run({"estado"}, ports);
        for (const auto& line : c.lines) {
            EXPECT_NE(text.out.find(line), std::string::npos) << c.what << ": " << line;
        }
        const auto back = statusFromJson(*ports.running);
        ASSERT_TRUE(back) << c.what;
        EXPECT_EQ(back->lockSource, c.lockSource) << c.what;
        EXPECT_EQ(back->lockSourcesWatched, c.report.watched) << c.what;
        EXPECT_EQ(back->lockScreen, c.report.lockScreen ? c.report.lockScreen->name : "") << c.what;
        EXPECT_EQ(back->lockScreenTyping, status.lockScreenTyping) << c.what;
        EXPECT_EQ(back->typingPath, status.typingPath) << c.what;
        EXPECT_NE(text.out.find("Vía de escritura: teclado virtual de Wayland (no XTest: …)\n"),
                  std::string::npos)
            << c.what;
    }

    auto older = statusJson(CtlStatus{});
    for (const char* field :
         {"lockSourcesWatched", "lockScreen", "lockScreenText", "lockScreenTyping", "typingPath"}) {
        older.erase(field);
    }
    const auto back = statusFromJson(older.dump());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->lockSourcesWatched.empty());
    EXPECT_EQ(back->lockScreenText, "");
}

TEST(CtlLogTest, PrintsTheLogAsItIs) {
    test::TempDir folder;
    FakePorts ports;
    ports.log = folder / "Ojovela.log";
    test::writeFile(ports.log, "línea uno\nlínea dos\n");
    const CtlRun result = run({"registro"}, ports);
    EXPECT_EQ(result.status, exitOk);
    EXPECT_EQ(result.out, "línea uno\nlínea dos\n");
}

// `estado --json` on the core of the simulated platform: what the running program answers, as
// the command prints it.
class CtlSimStatusTest : public ::testing::Test {
  protected:
    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
    test::TempDir home;
    std::unique_ptr<sim::SimPlatform> platform = sim::makePlatform(dispatcher, log, home.path());

    nlohmann::json statusOf(AppCore& core) {
        FakePorts ports;
        ports.running = statusJson(statusFromCore(core)).dump();
        const CtlRun result = run({"estado", "--json"}, ports);
        EXPECT_EQ(result.status, exitOk) << result.err;
        EXPECT_NE(result.out.find(R"("running":true)"), std::string::npos);
        EXPECT_EQ(result.out.find(secret), std::string::npos) << "the password was printed";
        return nlohmann::json::parse(result.out);
    }

    static constexpr const char* secret = "contraseña-de-prueba";
};

TEST_F(CtlSimStatusTest, AFreshUser) {
    AppCore core(platform->platform());
    const auto json = statusOf(core);
    EXPECT_EQ(json["unlockEnabled"], true);
    EXPECT_EQ(json["prints"], 0);
    EXPECT_EQ(json["passwordStored"], false);
    EXPECT_EQ(json["passwordStale"], false);
}

TEST_F(CtlSimStatusTest, AnEnrolledUserWithAStalePasswordOnALockedScreen) {
    platform->preferences.standardDomain()->set("unlockEnabled", false);
    platform->state.setScreenLocked(true);
    AppCore core(platform->platform());
    core.store().enroll({test::referencePrint, test::referencePrint}, {test::referencePrint});
    core.store().learnView(test::referencePrint);
    core.store().appendGlasses({test::referencePrint});
    std::optional<bool> saved;
    core.vault().save(SecureString(secret), [&](bool ok) { saved = ok; });
    dispatcher.runUntilIdle();
    ASSERT_EQ(saved, true);
    core.vault().markStale();

    const auto json = statusOf(core);
    EXPECT_EQ(json["running"], true);
    EXPECT_EQ(json["unlockEnabled"], false);
    EXPECT_EQ(json["prints"], core.store().contents()->enrolledCount);
    EXPECT_EQ(json["learnedViews"], 1);
    EXPECT_EQ(json["glasses"], 1);
    EXPECT_EQ(json["passwordStored"], true);
    EXPECT_EQ(json["passwordStale"], true);
    EXPECT_EQ(json["screenLocked"], true);
    // What only this process sees comes from its own ports.
    EXPECT_EQ(json["cameraAllowed"], true);
    EXPECT_EQ(json["keyPosting"], "allowed");
    EXPECT_EQ(json["keepAlive"], "unidad systemd");
    EXPECT_EQ(json["sessionType"], "x11");
}

}  // namespace
}  // namespace ojovela::ctl
