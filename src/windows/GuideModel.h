#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/Animation.h"
#include "base/Dispatch.h"
#include "store/FaceStore.h"
#include "unlock/vault/PasswordVault.h"
#include "windows/Permissions.h"
#include "windows/WindowPorts.h"

namespace ojovela {

// The first-run guide: seven pages, three set-up steps whose check marks follow what the user
// does in any window (polled once a second while the window is open), and a demonstration of
// the lock-screen overlay that needs no camera. One per opening of the window; main thread
// only. Every collaborator must outlive it.
class GuideModel {
  public:
    struct Services {
        Dispatcher& dispatcher;
        FaceStore& store;
        PasswordVault& vault;
        SystemPermissions& permissions;
        WindowOpener& windows;
        // Plays the overlay's unlock animation without the camera.
        std::function<void()> playDemo;
        // Closes the guide's window.
        std::function<void()> close;
        std::string distribution;
    };

    // What a page shows, as text; the view draws the pictures by page number.
    struct Page {
        std::string title;
        std::string text;
        int step = 0;             // 1 to 3 on the step pages, 0 elsewhere
        bool done = false;        // the step's condition holds
        std::string buttonTitle;  // empty: no button
    };

    static constexpr int pageCount = 7;
    static constexpr Animation stepAnimation = Animation::spring(0.5, 1.0);
    static constexpr Animation pageAnimation = Animation::spring(0.4, 0.85);

    explicit GuideModel(Services services);
    ~GuideModel();
    GuideModel(const GuideModel&) = delete;
    GuideModel& operator=(const GuideModel&) = delete;

    Animated<int> index{0};
    Animated<bool> enrolled;
    Animated<bool> password;
    Animated<bool> accessibility;

    // Runs `refresh` every second until `stopPolling` (or the model goes away).
    void startPolling();
    void stopPolling();
    bool polling() const { return timer_ != nullptr; }
    // Re-reads the three conditions; only a changed value is assigned.
    void refresh();
    void next();
    void back();

    Page page(int number) const;
    Page current() const { return page(index); }
    bool allDone() const { return enrolled && password && accessibility; }
    // "3 de 7".
    std::string counter() const;
    std::string primaryTitle() const;
    std::string secondaryTitle() const;
    // The big button: `next`, or `close` on the last page.
    void primary();
    // The small one: `back`, or `close` on the first page.
    void secondary();
    // The page's own button, if it has one.
    void pageButton();

    // The dialog of the accessibility step's button.
    PermissionHelp accessibilityHelp() const;
    // Set by the view: shows that dialog.
    std::function<void(const PermissionHelp&)> showHelp;

  private:
    void close();

    Services s_;
    std::unique_ptr<Timer> timer_;
    WeakPtrFactory<GuideModel> weakFactory_{this};
};

}  // namespace ojovela
