#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ojovela {

// Every place on disk the system uses, computed from one home directory. On Linux the
// places follow the XDG base directories; the macOS layout keeps the Library folders.
class Paths {
  public:
    enum class Layout { xdg, macos };
    using Environment = std::function<std::optional<std::string>(const std::string& name)>;

    // The current user's places, from HOME (or the user database) and the XDG variables.
    static Paths fromEnvironment();
    // Places under an injected home; XDG variables are ignored, so tests stay in their folder.
    static Paths forHome(std::filesystem::path home, Layout layout = Layout::xdg);
    // Places computed from an explicit environment lookup.
    static Paths withEnvironment(std::filesystem::path home, Layout layout,
                                 const Environment& environment);

    const std::filesystem::path& home() const { return home_; }
    Layout layout() const { return layout_; }

    // Diagnostics log and its one older generation.
    std::filesystem::path logDirectory() const { return logDirectory_; }
    std::filesystem::path logFile() const { return logDirectory_ / "Ojovela.log"; }
    std::filesystem::path oldLogFile() const { return logDirectory_ / "Ojovela.old.log"; }

    // The user's Application Support folder and the face store's folder inside it.
    std::filesystem::path applicationSupport() const { return applicationSupport_; }
    std::filesystem::path storeDirectory() const { return applicationSupport_ / "Vizorin"; }

    // Where preferences domains live, one file per domain.
    std::filesystem::path preferencesDirectory() const { return preferencesDirectory_; }
    std::filesystem::path preferencesFile(const std::string& domain) const;

    // Per-user service definitions of the keep-alive agent.
    std::filesystem::path agentDirectory() const { return agentDirectory_; }

  private:
    Paths() = default;

    std::filesystem::path home_;
    Layout layout_ = Layout::xdg;
    std::filesystem::path logDirectory_;
    std::filesystem::path applicationSupport_;
    std::filesystem::path preferencesDirectory_;
    std::filesystem::path agentDirectory_;
};

}  // namespace ojovela
