#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_interface;

namespace ojovela::linux_platform {

// One client connection to the compositor, with the globals it announced. Used from one
// thread at a time.
class WaylandConnection {
  public:
    // `display`: the socket name ($WAYLAND_DISPLAY when empty). Null when no compositor answers.
    static std::unique_ptr<WaylandConnection> open(const std::string& display = {});
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* display() const { return display_; }
    // Binds the first global of `interface` at `version` (at most what it offers); null when
    // the compositor offers none.
    void* bind(const wl_interface& interface, std::uint32_t version);
    bool offers(const std::string& interfaceName) const;
    // The compositor's process, from the socket's peer credentials; 0 when unknown.
    long compositorPid() const;
    // Sends what is queued and waits for the compositor to have handled it. False when the
    // connection failed (a protocol error ends it).
    bool roundtrip();

    struct Global {
        std::uint32_t name;
        std::string interface;
        std::uint32_t version;
    };

  private:
    WaylandConnection(wl_display* display, wl_registry* registry);
    static void announce(void* data, wl_registry* registry, std::uint32_t name,
                         const char* interface, std::uint32_t version);
    static void remove(void* data, wl_registry* registry, std::uint32_t name);

    wl_display* display_;
    wl_registry* registry_;
    std::vector<Global> globals_;
};

// The socket name of the session's compositor ($WAYLAND_DISPLAY); empty when the session has
// none.
std::string waylandDisplayName();

}  // namespace ojovela::linux_platform
