#pragma once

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

    enum class Claim { first, handedOver, noBus };

    // Claims the name; on `handedOver` the running process has been asked to reopen.
    Claim claim();
    // Runs when a later launch asks this process to reopen.
    std::function<void()> onReopen = [] {};
    // The status `ojovela-ctl estado` prints, as JSON; read-only.
    std::function<std::string()> status = [] { return std::string("{}"); };

  public Q_SLOTS:
    Q_SCRIPTABLE void Reopen();
    Q_SCRIPTABLE QString Status();
};

}  // namespace ojovela::app
