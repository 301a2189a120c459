// ojovela-ctl: Ojovela from the terminal. Talks to the running program over the session bus and
// reads the user's files; never reads the stored password.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include "app/ctl/Ctl.h"
#include "app/ctl/CtlCamera.h"
#include "base/Paths.h"
#include "platform/linux/FilePreferences.h"
#include "platform/linux/agent/AgentJobs.h"
#include "tools/face/FaceCommand.h"
#include "platform/linux/permissions/LinuxPermissions.h"
#include "shell/KeepAliveAgent.h"
#include "store/Prefs.h"

using namespace ojovela;

namespace {

constexpr const char* serviceName = "brasquel.ojovela";
constexpr const char* objectPath = "/brasquel/ojovela";
constexpr const char* appInterface = "brasquel.ojovela.App";
constexpr const char* controlInterface = "brasquel.ojovela";

class SystemPorts final : public ctl::CtlPorts {
  public:
    SystemPorts() : paths_(Paths::fromEnvironment()) {}

    std::optional<std::string> programStatus() override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return std::nullopt;
        auto call = QDBusMessage::createMethodCall(serviceName, objectPath, appInterface, "Status");
        call.setAutoStartService(false);
        const QDBusReply<QString> reply = bus.call(call, QDBus::Block, 5000);
        if (!reply.isValid()) return std::nullopt;
        return reply.value().toStdString();
    }

    void storedFacts(ctl::CtlStatus& status) override {
        linux_platform::FilePreferencesSystem preferences(paths_.preferencesDirectory());
        status.unlockEnabled = Prefs(preferences.standard()).unlockEnabled();
        ctl::readStoreCounts(paths_.storeDirectory(), status);
    }

    void localFacts(ctl::CtlStatus& status) override {
        const auto session = linux_platform::LinuxPermissions::fromEnvironment();
        linux_platform::LinuxPermissions permissions(session);
        status.cameraAllowed = permissions.cameraAllowed();
        status.keyPosting = permissions.keyPosting();
        status.typingPath = permissions.typingPath();
        const char* type = std::getenv("XDG_SESSION_TYPE");
        status.sessionType = type && *type              ? type
                             : session.waylandSession   ? "wayland"
                             : !session.display.empty() ? "x11"
                                                        : "";
        const auto units = paths_.agentDirectory();
        std::error_code ec;
        if (std::filesystem::exists(units / linux_agent::unitName(), ec)) {
            status.keepAlive = "unidad systemd";
        } else if (std::filesystem::exists(linux_agent::autostartDirectoryFor(units) /
                                               (std::string(KeepAliveAgent::label) + ".desktop"),
                                           ec)) {
            status.keepAlive = "inicio automático";
        }
    }

    bool sendControl(const std::string& member, const std::optional<std::string>& text) override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return false;
        auto signal = QDBusMessage::createSignal(objectPath, controlInterface,
                                                 QString::fromStdString(member));
        if (text) signal << QString::fromStdString(*text);
        if (!bus.send(signal)) return false;
        // Messages on one connection leave in order: once this answer is back, the signal is out.
        return bus.interface()->isServiceRegistered(serviceName).isValid();
    }

    std::filesystem::path logFile() override { return paths_.logFile(); }

    // Like `tail -f`: prints what is there, then what is appended; starts again from the top
    // when the log is rotated or truncated.
    int followLog(std::ostream& out, std::ostream&) override {
        std::ifstream file;
        std::streamoff offset = 0;
        for (;;) {
            std::error_code ec;
            const auto size = std::filesystem::file_size(logFile(), ec);
            if (!ec && static_cast<std::streamoff>(size) < offset) offset = 0;
            if (!ec && static_cast<std::streamoff>(size) > offset) {
                file.open(logFile(), std::ios::binary);
                file.seekg(offset);
                std::string chunk(static_cast<std::size_t>(size) - static_cast<std::size_t>(offset),
                                  '\0');
                file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                offset += file.gcount();
                out.write(chunk.data(), file.gcount());
                out.flush();
                file.close();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }

    int analyze(const std::vector<std::string>& files, std::ostream& out,
                std::ostream& err) override {
        std::vector<std::string> arguments{"analyze"};
        arguments.insert(arguments.end(), files.begin(), files.end());
        return linux_platform::runFaceCommand(arguments, linux_platform::FaceModels::defaults(),
                                              out, err);
    }

    int probe(const std::vector<std::string>& cameraFlags, std::ostream& out,
              std::ostream& err) override {
        return ctl::runProbe({cameraFlags, emitters()}, paths_.storeDirectory(), out, err);
    }

    int snapshot(const std::filesystem::path& directory,
                 const std::vector<std::string>& cameraFlags, std::ostream& out,
                 std::ostream& err) override {
        return ctl::runSnapshot({cameraFlags, emitters()}, directory, out, err);
    }

    std::shared_ptr<PreferencesDomain> emitterDomain() override {
        return std::make_shared<linux_platform::FilePreferencesDomain>(
            paths_.preferencesDirectory() / (std::string(emitterDomainName) + ".json"));
    }

  private:
    std::function<std::vector<EmitterControl>()> emitters() const {
        return linux_platform::emitterControlsIn(paths_.preferencesDirectory());
    }

    const Paths paths_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    SystemPorts ports;
    return ctl::runCtl(arguments, ports, OJOVELA_VERSION, std::cout, std::cerr);
}
