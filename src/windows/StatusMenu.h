#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ojovela {

// What a status-menu item does when chosen.
enum class MenuAction {
    none,
    toggleUnlock,
    showTest,
    showEnrollment,
    lockNow,
    showGuide,
    showReport,
    showSettings,
    quit,
};

// One item of the status menu as the toolkit should show it.
struct MenuItem {
    bool separator = false;
    std::string title;
    MenuAction action = MenuAction::none;
    // A lower-case letter (or ",") taken with the platform's command modifier; 0 for none.
    char key = 0;
    bool enabled = true;
    // Absent for items that carry no check mark.
    std::optional<bool> checked;

    bool operator==(const MenuItem&) const = default;
};

// The menu as it reads the moment it opens: built anew every time from whether a face is
// enrolled and whether unlocking is on.
std::vector<MenuItem> statusMenuItems(bool enrolled, bool unlockEnabled);

}  // namespace ojovela
