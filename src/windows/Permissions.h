#pragma once

#include <string>

namespace ojovela {

// Whether this session lets the program post key events (what typing the password needs).
enum class KeyPosting {
    allowed,
    noXTest,  // the X server does not offer XTest, or there is no X display
    wayland,  // a Wayland session: posted keys would never reach the lock screen
};

// What the system gates, read afresh on every call. Main thread only; each call is quick.
class SystemPermissions {
  public:
    virtual ~SystemPermissions() = default;
    // The user can open a camera's device node for reading and writing.
    virtual bool cameraAllowed() = 0;
    virtual KeyPosting keyPosting() = 0;
    // How the password is typed in this session and why not the other ways ("teclado virtual
    // de Wayland (no XTest: …)"); empty when the platform does not say.
    virtual std::string typingPath() { return {}; }
};

// The small dialog a "Permitir…" button opens: nothing is granted from here, the user is told
// what to do. `command` is for copying; empty when there is none.
struct PermissionHelp {
    std::string title;
    std::string text;
    std::string command;
};

// `distribution` names the system in the texts ("Debian GNU/Linux"); `posting` says why typing
// is not possible.
PermissionHelp cameraHelp(const std::string& distribution);
PermissionHelp keyPostingHelp(KeyPosting posting, const std::string& distribution);
// Where the keep-alive agent lives and how to look at it: the settings' "Ajustes…" of the
// agent row, which on other systems opens the login items.
PermissionHelp agentHelp();

}  // namespace ojovela
