#include "overlay/LockScreenSpace.h"

namespace ojovela {

LockScreenSpace::LockScreenSpace(WindowSpaceServer& server, SystemLog& systemLog,
                                 std::function<bool()> isLocked)
    : server_(server), systemLog_(systemLog), isLocked_(std::move(isLocked)) {}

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
        panel.setCanBecomeVisibleWithoutLogin(true);
        server_.addWindows(connection_, *space_, {panel.windowNumber()});
        return;
    }
    systemLog_.write(server_.unavailableLine());
}

void LockScreenSpace::release() {
    if (isLocked_() || !space_) return;
    if (server_.canHideSpaces()) server_.hideSpaces(connection_, {*space_});
    if (server_.canDestroySpaces()) server_.destroySpace(connection_, *space_);
    space_.reset();
}

}  // namespace ojovela
