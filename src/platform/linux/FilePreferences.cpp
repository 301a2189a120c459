#include "platform/linux/FilePreferences.h"

#include <system_error>

#include "base/AtomicFile.h"
#include "base/JsonNesting.h"

namespace ojovela::linux_platform {

namespace {

// Where a damaged file goes: "<name>.damaged", or "<name>.damaged-N" when that is taken.
std::filesystem::path asideName(const std::filesystem::path& file) {
    std::error_code error;
    auto candidate = std::filesystem::path(file.string() + ".damaged");
    for (int n = 2; std::filesystem::exists(candidate, error); ++n) {
        candidate = std::filesystem::path(file.string() + ".damaged-" + std::to_string(n));
    }
    return candidate;
}

}  // namespace

FilePreferencesDomain::Loaded FilePreferencesDomain::read(const std::filesystem::path& file) {
    Loaded loaded;
    std::error_code error;
    loaded.exists = std::filesystem::exists(file, error);
    if (!loaded.exists) return loaded;
    const auto bytes = readWholeFile(file);
    if (!bytes) {
        loaded.damaged = true;
        return loaded;
    }
    auto parsed = parse(*bytes);
    parsed.exists = true;
    return parsed;
}

FilePreferencesDomain::Loaded FilePreferencesDomain::parse(std::string_view bytes) {
    Loaded loaded;
    if (!jsonNestingAtMost(bytes, maxNesting)) {
        loaded.damaged = true;
        return loaded;
    }
    const auto root = nlohmann::json::parse(bytes, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        loaded.damaged = true;
        return loaded;
    }
    for (const auto& [key, value] : root.items()) {
        if (!value.is_null()) loaded.values[key] = value;
    }
    return loaded;
}

FilePreferencesDomain::FilePreferencesDomain(std::filesystem::path file) : file_(std::move(file)) {
    auto loaded = read(file_);
    stored_ = std::move(loaded.values);
    damaged_ = loaded.damaged;
    damagedOnLoad_ = loaded.damaged;
}

std::optional<PrefValue> FilePreferencesDomain::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (auto it = stored_.find(key); it != stored_.end()) return it->second;
    if (auto it = defaults_.find(key); it != defaults_.end()) return it->second;
    return std::nullopt;
}

void FilePreferencesDomain::set(const std::string& key, PrefValue value) {
    std::lock_guard lock(mutex_);
    stored_[key] = std::move(value);
    write();
}

void FilePreferencesDomain::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (stored_.erase(key) > 0) write();
}

void FilePreferencesDomain::registerDefaults(const PrefDictionary& defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults) defaults_[key] = value;
}

PrefDictionary FilePreferencesDomain::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    PrefDictionary all = defaults_;
    for (const auto& [key, value] : stored_) all[key] = value;
    return all;
}

// Failures are swallowed like the platform's own store: the value stays in memory for this
// run.
void FilePreferencesDomain::write() {
    std::error_code error;
    if (damaged_) {
        std::filesystem::rename(file_, asideName(file_), error);
        if (error) return;  // never overwrite what we could not read
        damaged_ = false;
    }
    std::filesystem::create_directories(file_.parent_path(), error);
    if (!sweptTemporaries_) {
        sweptTemporaries_ = true;
        removeLeftoverTemporaries(file_);
    }
    nlohmann::json root = nlohmann::json::object();
    for (const auto& [key, value] : stored_) root[key] = value;
    writeFileAtomically(file_, root.dump(2) + "\n",
                        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

std::function<std::vector<EmitterControl>()> emitterControlsIn(std::filesystem::path folder) {
    return [file = folder / (std::string(emitterDomainName) + ".json")] {
        return emitterControls(FilePreferencesDomain(file));
    };
}

FilePreferencesSystem::FilePreferencesSystem(std::filesystem::path folder)
    : folder_(std::move(folder)) {}

std::filesystem::path FilePreferencesSystem::fileFor(const std::string& name) const {
    return folder_ / (name + ".json");
}

std::shared_ptr<PreferencesDomain> FilePreferencesSystem::standard() {
    if (!standard_)
        standard_ = std::make_shared<FilePreferencesDomain>(fileFor(standardDomainName));
    return standard_;
}

std::shared_ptr<PreferencesDomain> FilePreferencesSystem::suite(const std::string& name) {
    // Domain names are reverse-domain identifiers; anything that could leave the folder is
    // refused.
    if (name.empty() || name.find('/') != std::string::npos || name.starts_with('.')) {
        return nullptr;
    }
    if (name == standardDomainName) return standard();
    const auto file = fileFor(name);
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return nullptr;
    auto domain = std::make_shared<FilePreferencesDomain>(file);
    // A file that is there but cannot be read is a domain that cannot be opened, not an empty one.
    if (domain->damagedOnLoad()) return nullptr;
    return domain;
}

}  // namespace ojovela::linux_platform
