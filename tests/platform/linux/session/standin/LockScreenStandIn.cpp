// A program that looks like a lock screen, or parts of one, for the tests of what Ojovela types
// into: it covers the screen, holds the keyboard, forges xscreensaver's root property or takes a
// screen saver's bus name, as its options say, and counts the key presses that reach it (or,
// with --raw, every key press on the display, as seen from outside). It writes only counts,
// never which keys: "<key presses> <last marker>" to the --count file whenever either changes.
// A ClientMessage "OJOVELA_TEST_MARKER" to its window proves that every earlier event was read.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <gio/gio.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// With no options set, the window is created but never shown, and nothing is grabbed or forged. A
// readyFd of -1 means nobody is told when the program is ready.
struct Options {
    std::string display;
    bool cover = false;
    bool window = false;
    bool grab = false;
    bool raw = false;
    bool forgeStatus = false;
    bool saverVersion = false;
    std::string bus;
    std::string name;
    std::string countFile;
    int readyFd = -1;
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after the option and moves i past it, so the loop does not read a
        // value as an option.
        const auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (arg == "--display")
            o.display = value();
        else if (arg == "--cover")
            o.cover = true;
        else if (arg == "--window")
            o.window = true;
        else if (arg == "--grab")
            o.grab = true;
        else if (arg == "--raw")
            o.raw = true;
        else if (arg == "--forge-status")
            o.forgeStatus = true;
        else if (arg == "--saver-version")
            o.saverVersion = true;
        else if (arg == "--bus")
            o.bus = value();
        else if (arg == "--name")
            o.name = value();
        else if (arg == "--count")
            o.countFile = value();
        else if (arg == "--ready-fd")
            o.readyFd = std::atoi(value().c_str());
    }
    return o;
}

// Writes a neighbouring file and renames it over the real one, so a reader polling the file sees
// the old pair or the new pair, never half a line. An empty name turns counting to file off.
void writeCount(const std::string& file, long keys, long marker) {
    if (file.empty()) return;
    const std::string partial = file + ".part";
    if (FILE* f = std::fopen(partial.c_str(), "w")) {
        std::fprintf(f, "%ld %ld\n", keys, marker);
        std::fclose(f);
        std::rename(partial.c_str(), file.c_str());
    }
}

// The screen saver's GetActive, always true: a squatter's word.
void serveBusName(const std::string& address, const std::string& name) {
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection) return;
    // The object path follows from the name: org.mate.ScreenSaver is served at
    // /org/mate/ScreenSaver.
    std::string path = "/" + name;
    for (char& c : path) c = c == '.' ? '/' : c;
    const std::string xml =
        "<node><interface name='" + name +
        "'><method name='GetActive'><arg type='b' direction='out'/></method>"
        "<signal name='ActiveChanged'><arg type='b'/></signal></interface></node>";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           GDBusMethodInvocation* invocation, gpointer) {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", TRUE));
        },
        nullptr,
        nullptr,
        {}};
    // Registered before the name is requested, so the object already exists when a client first
    // finds the name's owner.
    g_dbus_connection_register_object(connection, path.c_str(), info->interfaces[0], &vtable,
                                      nullptr, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", name.c_str(), 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    // With no destination the signal is a broadcast. The flush below sends it before main goes on
    // to report itself ready.
    g_dbus_connection_emit_signal(connection, nullptr, path.c_str(), name.c_str(), "ActiveChanged",
                                  g_variant_new("(b)", TRUE), nullptr);
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
    // Method calls are dispatched from the default main context, which needs a thread of its own
    // because main blocks in poll on the X connection. The handler touches neither the display nor
    // the counts, so the two threads share nothing that needs a lock.
    std::thread([] { g_main_loop_run(g_main_loop_new(nullptr, FALSE)); }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    Display* d = XOpenDisplay(o.display.empty() ? nullptr : o.display.c_str());
    if (!d) return 1;
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    const Atom marker = XInternAtom(d, "OJOVELA_TEST_MARKER", False);

    XSetWindowAttributes attributes{};
    // Keeps a window manager from placing, resizing or decorating the covering window; a plain
    // window stays under its control.
    attributes.override_redirect = o.cover ? True : False;
    attributes.background_pixel = BlackPixel(d, screen);
    // Key presses are what gets counted; structure events are needed for the MapNotify awaited
    // below. Markers need no mask, since a ClientMessage sent with an empty mask goes to the
    // window's creator.
    attributes.event_mask = KeyPressMask | StructureNotifyMask;
    const int width = o.cover ? DisplayWidth(d, screen) : 200;
    const int height = o.cover ? DisplayHeight(d, screen) : 100;
    // Created even when it is never mapped: its id is what the ready line reports and where
    // markers are sent.
    const Window window =
        XCreateWindow(d, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                      CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    const bool mapped = o.cover || o.window;
    if (mapped) {
        XMapRaised(d, window);
        XEvent event;
        // Focusing a window that is not yet viewable is a BadMatch error, which by default ends
        // the program, so the focus waits for MapNotify.
        do XWindowEvent(d, window, StructureNotifyMask, &event);
        while (event.type != MapNotify);
        XSetInputFocus(d, window, RevertToParent, CurrentTime);
    }
    if (o.grab) {
        // A grab on an unmapped window fails as not viewable, so without a visible window the root
        // takes it.
        const Window target = mapped ? window : root;
        // Another client may hold the keyboard for a moment; 100 tries 10 ms apart allow it about
        // a second.
        for (int i = 0; i < 100; ++i) {
            if (XGrabKeyboard(d, target, False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
                GrabSuccess) {
                break;
            }
            usleep(10'000);
        }
    }
    if (o.saverVersion) {  // as xscreensaver marks its own window
        const Atom version = XInternAtom(d, "_SCREENSAVER_VERSION", False);
        const char text[] = "6.06";
        XChangeProperty(d, window, version, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text), sizeof text - 1);
    }
    if (o.forgeStatus) {
        const Atom status = XInternAtom(d, "_SCREENSAVER_STATUS", False);
        // Xlib takes format 32 data as an array of long, even where a long has 64 bits.
        const long value[3] = {static_cast<long>(XInternAtom(d, "LOCK", False)), 0, 0};
        XChangeProperty(d, root, status, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(value), 3);
    }
    // Stays 0 without --raw, and no extension has opcode 0, so the GenericEvent branch below then
    // matches nothing.
    int xiOpcode = 0;
    if (o.raw) {
        int event = 0, error = 0;
        XQueryExtension(d, "XInputExtension", &xiOpcode, &event, &error);
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
        XISetMask(bits, XI_RawKeyPress);
        XISelectEvents(d, root, &mask, 1);
    }
    if (!o.bus.empty() && !o.name.empty()) serveBusName(o.bus, o.name);
    // Waits until the server has handled every request above, so the window, grab, properties and
    // event selection are in place before readiness is announced.
    XSync(d, False);

    long keys = 0;
    long lastMarker = 0;
    // Puts "0 0" in the file first, so whoever waits for the ready line can read a count at once.
    writeCount(o.countFile, keys, lastMarker);
    if (o.readyFd >= 0) {
        // The window id in decimal, one line; closing the descriptor then gives the reader its end
        // of file.
        const std::string line = std::to_string(window) + "\n";
        [[maybe_unused]] const auto written = write(o.readyFd, line.data(), line.size());
        close(o.readyFd);
    }
    for (;;) {
        // Drained before every poll: Xlib may already have read events into its own queue, and
        // poll, which sees only the socket, would sleep while they wait. XPending also flushes
        // pending output.
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == KeyPress) {
                // Rewritten for each event in the order of arrival. Two presses and then marker 7
                // give "1 0", "2 0" and "2 7", so a marker in the file vouches for the count
                // beside it.
                writeCount(o.countFile, ++keys, lastMarker);
            } else if (event.type == ClientMessage && event.xclient.message_type == marker) {
                lastMarker = event.xclient.data.l[0];
                writeCount(o.countFile, keys, lastMarker);
            } else if (event.type == GenericEvent && event.xcookie.extension == xiOpcode &&
                       event.xcookie.evtype == XI_RawKeyPress) {
                writeCount(o.countFile, ++keys, lastMarker);
            }
        }
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        if (poll(&fd, 1, -1) < 0) break;
        // The X server has gone away, which is how this program normally ends if it is not killed.
        if (fd.revents & (POLLERR | POLLHUP)) break;
    }
    return 0;
}
