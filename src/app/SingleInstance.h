#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <string>

namespace ojovela::app {

// One Ojovela per user session: the first process owns the bus name "brasquel.ojovela"; a
// later one asks it to reopen and leaves. The session bus only carries calls between
// processes of the same user.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "brasquel.ojovela.App")

  public:
    static constexpr const char* serviceName = "brasquel.ojovela";
    static constexpr const char* objectPath = "/brasquel/ojovela";

    // `ownerRuns`: the name is held by something that is not a live, answering Ojovela (another
    // program, a process gone mad): leaving would leave nothing running.
    enum class Claim { first, handedOver, noBus, ownerRuns };

    // Claims the name on `bus`; on `handedOver` the running Ojovela has acknowledged the
    // request to reopen.
    Claim claim(QDBusConnection bus = QDBusConnection::sessionBus());
    // Whether the process `pid` runs this program.
    std::function<bool(unsigned pid)> isOjovela = runsThisProgram;
    static bool runsThisProgram(unsigned pid);

    // Runs when a later launch asks this process to reopen.
    std::function<void()> onReopen = [] {};
    // The status `ojovela-ctl estado` prints, as JSON; read-only.
    std::function<std::string()> status = [] { return std::string("{}"); };

  public Q_SLOTS:
    Q_SCRIPTABLE void Reopen();
    Q_SCRIPTABLE QString Status();
};

}  // namespace ojovela::app
