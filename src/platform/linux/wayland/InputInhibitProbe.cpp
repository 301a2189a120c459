#include "platform/linux/wayland/InputInhibitProbe.h"

#include <wayland-client.h>
#include <wayland/wlr-input-inhibitor-unstable-v1-client.h>

#include <cstdarg>
#include <mutex>

#include "platform/linux/wayland/WaylandConnection.h"

namespace ojovela::linux_platform {

namespace {

void quiet(const char*, va_list) {}

}  // namespace

std::optional<bool> inputInhibitedByAnother(const std::string& display) {
    // The refusal is the answer, not a fault: libwayland would print it on every key.
    static std::once_flag silenced;
    std::call_once(silenced, [] { wl_log_set_handler_client(&quiet); });
    auto connection = WaylandConnection::open(display);
    if (!connection) return std::nullopt;
    auto* manager = static_cast<zwlr_input_inhibit_manager_v1*>(
        connection->bind(zwlr_input_inhibit_manager_v1_interface, 1));
    if (!manager) return std::nullopt;
    zwlr_input_inhibitor_v1* inhibitor = zwlr_input_inhibit_manager_v1_get_inhibitor(manager);
    if (!connection->roundtrip()) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t code =
            wl_display_get_protocol_error(connection->display(), &interface, &id);
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(inhibitor));
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager));
        if (interface == &zwlr_input_inhibit_manager_v1_interface &&
            code == ZWLR_INPUT_INHIBIT_MANAGER_V1_ERROR_ALREADY_INHIBITED) {
            return true;
        }
        return std::nullopt;
    }
    zwlr_input_inhibitor_v1_destroy(inhibitor);
    zwlr_input_inhibit_manager_v1_destroy(manager);
    connection->roundtrip();
    return false;
}

}  // namespace ojovela::linux_platform
