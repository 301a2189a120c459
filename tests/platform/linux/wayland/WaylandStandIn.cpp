// Wayland clients for the road under sway, seeing keys from outside the program.
//   ojovela-test-wayland-standin window COUNT_FILE READY_FILE [--inhibit]
//     A window that counts the key presses that reach it: one line per press, never the key
//     itself. With --inhibit it also takes the compositor's input inhibitor, as a lock screen
//     does (a program that is not a known lock screen claiming the input).
//   ojovela-test-wayland-standin activity TIMES_FILE READY_FILE
//     The wall-clock time (seconds) of every first input after 50 ms without any, from the
//     compositor's idle protocol: the first keys of bursts, wherever they go.
// READY_FILE is created once it is listening (the window shown, the inhibitor held).
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland/idle-client.h>
#include <wayland/wlr-input-inhibitor-unstable-v1-client.h>
#include <wayland/xdg-shell-client.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct State {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wm = nullptr;
    wl_seat* seat = nullptr;
    zwlr_input_inhibit_manager_v1* inhibit = nullptr;
    org_kde_kwin_idle* idle = nullptr;
    wl_keyboard* keyboard = nullptr;
    bool configured = false;
    std::FILE* counts = nullptr;
};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
    auto* s = static_cast<State*>(data);
    const std::string i = interface;
    if (i == wl_compositor_interface.name) {
        s->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (i == wl_shm_interface.name) {
        s->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (i == xdg_wm_base_interface.name) {
        s->wm =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    } else if (i == wl_seat_interface.name && !s->seat) {
        s->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (i == org_kde_kwin_idle_interface.name) {
        s->idle = static_cast<org_kde_kwin_idle*>(
            wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
    } else if (i == zwlr_input_inhibit_manager_v1_interface.name) {
        s->inhibit = static_cast<zwlr_input_inhibit_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_input_inhibit_manager_v1_interface, 1));
    }
}
void globalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener = {global, globalRemove};

void ping(void*, xdg_wm_base* wm, std::uint32_t serial) {
    xdg_wm_base_pong(wm, serial);
}
const xdg_wm_base_listener wmListener = {ping};

void surfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    static_cast<State*>(data)->configured = true;
}
const xdg_surface_listener surfaceListener = {surfaceConfigure};

void keymap(void*, wl_keyboard*, std::uint32_t, int fd, std::uint32_t) {
    ::close(fd);
}
void enter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void leave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t,
         std::uint32_t state) {
    auto* s = static_cast<State*>(data);
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
    std::fputs("k\n", s->counts);
    std::fflush(s->counts);
}
void modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
               std::uint32_t) {}
void repeat(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
const wl_keyboard_listener keyboardListener = {keymap, enter, leave, key, modifiers, repeat};

wl_buffer* whiteBuffer(wl_shm* shm, int width, int height) {
    const int stride = width * 4;
    const int size = stride * height;
    const int fd = ::memfd_create("standin", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, size) != 0) return nullptr;
    void* pixels = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) return nullptr;
    std::memset(pixels, 0xff, size);
    ::munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    ::close(fd);
    return buffer;
}

void idleStarted(void*, org_kde_kwin_idle_timeout*) {}
void resumed(void* data, org_kde_kwin_idle_timeout*) {
    auto* s = static_cast<State*>(data);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::fprintf(s->counts, "%.6f\n", std::chrono::duration<double>(now).count());
    std::fflush(s->counts);
}
const org_kde_kwin_idle_timeout_listener idleListener = {idleStarted, resumed};

int activity(wl_display* display, State& s, const char* ready) {
    if (!s.idle || !s.seat) return 1;
    org_kde_kwin_idle_timeout* timeout = org_kde_kwin_idle_get_idle_timeout(s.idle, s.seat, 50);
    org_kde_kwin_idle_timeout_add_listener(timeout, &idleListener, &s);
    if (wl_display_roundtrip(display) < 0) return 1;
    if (std::FILE* file = std::fopen(ready, "w")) std::fclose(file);
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string mode = argv[1];
    argv += 1;
    argc -= 1;
    const bool inhibit = argc > 3 && std::string(argv[3]) == "--inhibit";
    State s;
    s.counts = std::fopen(argv[1], "a");
    if (!s.counts) return 1;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return 1;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &s);
    wl_display_roundtrip(display);
    if (mode == "activity") return activity(display, s, argv[2]);
    if (!s.compositor || !s.shm || !s.wm || !s.seat || (inhibit && !s.inhibit)) return 1;
    xdg_wm_base_add_listener(s.wm, &wmListener, &s);
    if (inhibit) zwlr_input_inhibit_manager_v1_get_inhibitor(s.inhibit);
    s.keyboard = wl_seat_get_keyboard(s.seat);
    wl_keyboard_add_listener(s.keyboard, &keyboardListener, &s);
    wl_surface* surface = wl_compositor_create_surface(s.compositor);
    xdg_surface* xdgSurface = xdg_wm_base_get_xdg_surface(s.wm, surface);
    xdg_surface_add_listener(xdgSurface, &surfaceListener, &s);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdgSurface);
    xdg_toplevel_set_title(toplevel, "ojovela-standin");
    wl_surface_commit(surface);
    while (!s.configured) {
        if (wl_display_dispatch(display) < 0) return 1;
    }
    wl_surface_attach(surface, whiteBuffer(s.shm, 200, 200), 0, 0);
    wl_surface_commit(surface);
    if (wl_display_roundtrip(display) < 0) return 1;
    if (std::FILE* ready = std::fopen(argv[2], "w")) std::fclose(ready);
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
