#include "app/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace ojovela::app {

SingleInstance::Claim SingleInstance::claim() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return Claim::noBus;
    bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
    const auto reply =
        bus.interface()->registerService(serviceName, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        return Claim::first;
    }
    bus.unregisterObject(objectPath);
    const QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, "brasquel.ojovela.App", "Reopen");
    bus.call(call, QDBus::Block, 5000);
    return Claim::handedOver;
}

void SingleInstance::Reopen() {
    onReopen();
}

QString SingleInstance::Status() {
    return QString::fromStdString(status());
}

}  // namespace ojovela::app
