#include "platform/linux/wayland/WaylandConnection.h"

#include <sys/socket.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdlib>

namespace ojovela::linux_platform {

std::unique_ptr<WaylandConnection> WaylandConnection::open(const std::string& display) {
    wl_display* connection = wl_display_connect(display.empty() ? nullptr : display.c_str());
    if (!connection) return nullptr;
    wl_registry* registry = wl_display_get_registry(connection);
    std::unique_ptr<WaylandConnection> self(new WaylandConnection(connection, registry));
    static const wl_registry_listener listener = {.global = &WaylandConnection::announce,
                                                  .global_remove = &WaylandConnection::remove};
    wl_registry_add_listener(registry, &listener, self.get());
    if (!self->roundtrip()) return nullptr;
    return self;
}

WaylandConnection::WaylandConnection(wl_display* display, wl_registry* registry)
    : display_(display), registry_(registry) {}

WaylandConnection::~WaylandConnection() {
    wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

void WaylandConnection::announce(void* data, wl_registry*, std::uint32_t name,
                                 const char* interface, std::uint32_t version) {
    static_cast<WaylandConnection*>(data)->globals_.push_back({name, interface, version});
}

void WaylandConnection::remove(void* data, wl_registry*, std::uint32_t name) {
    std::erase_if(static_cast<WaylandConnection*>(data)->globals_,
                  [name](const Global& g) { return g.name == name; });
}

void* WaylandConnection::bind(const wl_interface& interface, std::uint32_t version) {
    for (const Global& global : globals_) {
        if (global.interface != interface.name) continue;
        return wl_registry_bind(registry_, global.name, &interface,
                                std::min(version, global.version));
    }
    return nullptr;
}

bool WaylandConnection::offers(const std::string& interfaceName) const {
    return std::any_of(globals_.begin(), globals_.end(),
                       [&](const Global& g) { return g.interface == interfaceName; });
}

long WaylandConnection::compositorPid() const {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(wl_display_get_fd(display_), SOL_SOCKET, SO_PEERCRED, &credentials, &size) !=
        0) {
        return 0;
    }
    return credentials.pid;
}

bool WaylandConnection::roundtrip() {
    return wl_display_roundtrip(display_) >= 0;
}

std::string waylandDisplayName() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name && *name) return name;
    return {};
}

}  // namespace ojovela::linux_platform
