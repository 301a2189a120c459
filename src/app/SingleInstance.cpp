#include "app/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <fstream>
#include <string>

namespace ojovela::app {

namespace {

// The name the kernel gives a process. Its program file (/proc/N/exe) would be stronger, but
// Ojovela makes itself non-dumpable, which hides that link from the user's other processes.
std::string commandOf(const std::string& process) {
    std::ifstream in("/proc/" + process + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

}  // namespace

bool SingleInstance::runsThisProgram(unsigned pid) {
    const std::string theirs = commandOf(std::to_string(pid));
    return !theirs.empty() && theirs == commandOf("self");
}

SingleInstance::Claim SingleInstance::claim(QDBusConnection bus) {
    if (!bus.isConnected()) return Claim::noBus;
    bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
    QDBusConnectionInterface* names = bus.interface();
    const auto reply =
        names->registerService(serviceName, QDBusConnectionInterface::DontQueueService,
                               QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        return Claim::first;
    }
    bus.unregisterObject(objectPath);
    // Only a live Ojovela that answers may take over; otherwise this one runs, or nothing would.
    const auto owner = names->servicePid(serviceName);
    if (!owner.isValid() || !isOjovela(owner.value())) return Claim::ownerRuns;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, "brasquel.ojovela.App", "Reopen");
    const QDBusMessage answer = bus.call(call, QDBus::Block, 5000);
    return answer.type() == QDBusMessage::ReplyMessage ? Claim::handedOver : Claim::ownerRuns;
}

void SingleInstance::Reopen() {
    onReopen();
}

QString SingleInstance::Status() {
    return QString::fromStdString(status());
}

}  // namespace ojovela::app
