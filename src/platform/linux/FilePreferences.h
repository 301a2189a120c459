#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include "store/EmitterControls.h"
#include "store/PreferencesDomain.h"

namespace ojovela::linux_platform {

// A preferences domain kept as one JSON object in one file, rewritten atomically on every
// change. A file that cannot be parsed reads as empty and is moved aside, never overwritten,
// before the first write.
class FilePreferencesDomain final : public PreferencesDomain {
  public:
    explicit FilePreferencesDomain(std::filesystem::path file);

    std::optional<PrefValue> object(const std::string& key) const override;
    void set(const std::string& key, PrefValue value) override;
    void remove(const std::string& key) override;
    void registerDefaults(const PrefDictionary& defaults) override;
    PrefDictionary dictionaryRepresentation() const override;
    bool damagedOnLoad() const override { return damagedOnLoad_; }

    const std::filesystem::path& file() const { return file_; }

    // Reads a domain file: nothing when it is missing or unreadable, and whether it was
    // damaged.
    struct Loaded {
        PrefDictionary values;
        bool exists = false;
        bool damaged = false;
    };
    static Loaded read(const std::filesystem::path& file);
    // The same from a file's bytes. Values nested deeper than maxNesting make a file damaged.
    static Loaded parse(std::string_view bytes);
    static constexpr int maxNesting = 64;

  private:
    void write();

    const std::filesystem::path file_;
    mutable std::mutex mutex_;
    PrefDictionary stored_;
    PrefDictionary defaults_;
    bool damaged_ = false;
    bool damagedOnLoad_ = false;
    bool sweptTemporaries_ = false;
};

// Domains as files "<name>.json" in one folder.
class FilePreferencesSystem final : public PreferencesSystem {
  public:
    explicit FilePreferencesSystem(std::filesystem::path folder);

    std::shared_ptr<PreferencesDomain> standard() override;
    // A suite exists only when its file does and can be read.
    std::shared_ptr<PreferencesDomain> suite(const std::string& name) override;

  private:
    std::filesystem::path fileFor(const std::string& name) const;

    const std::filesystem::path folder_;
    std::shared_ptr<PreferencesDomain> standard_;
};

// The emitter controls stored in `folder`'s domain file, read afresh at every call (a start of a
// camera), so that what the terminal stores counts at once.
std::function<std::vector<EmitterControl>()> emitterControlsIn(std::filesystem::path folder);

}  // namespace ojovela::linux_platform
