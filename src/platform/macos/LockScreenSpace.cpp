#include "platform/macos/LockScreenSpace.h"

namespace ojovela::macos {

LockScreenSpace::LockScreenSpace(WindowSpaceServer& server, AppWindows& windows,
                                 SystemLog& systemLog)
    : server_(server), windows_(windows), systemLog_(systemLog) {}

bool LockScreenSpace::ensureSpace() {
    if (!server_.canCreateSpaces()) return false;
    if (space_) return true;
    connection_ = server_.mainConnection();
    const std::uint64_t space = server_.createSpace(connection_);
    if (space == 0) return false;
    server_.setAbsoluteLevel(connection_, space, absoluteLevel);
    server_.showSpaces(connection_, {space});
    space_ = space;
    return true;
}

void LockScreenSpace::attach(OverlayPanel& panel) {
    if (ensureSpace() && server_.canAddWindows()) {
        windows_.setCanBecomeVisibleWithoutLogin(panel.windowNumber(), true);
        server_.addWindows(connection_, *space_, {panel.windowNumber()});
        return;
    }
    systemLog_.write(unavailableLine);
}

void LockScreenSpace::release() {
    if (!space_) return;
    if (server_.canHideSpaces()) server_.hideSpaces(connection_, {*space_});
    if (server_.canDestroySpaces()) server_.destroySpace(connection_, *space_);
    space_.reset();
}

}  // namespace ojovela::macos
