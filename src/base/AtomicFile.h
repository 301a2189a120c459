#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ojovela {

// Replaces `path` with `bytes` through a temporary file in the same folder, so readers see the
// old content or the new, never a mix, and a failed write leaves the old file untouched. The
// file is created with `mode` from the start. Returns false on any failure, with errno telling
// why.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::filesystem::perms mode);

// A writer killed between creating its temporary file and renaming it leaves the temporary
// behind. Removes those of `path` (".<name>.XXXXXX" beside it). Only for the file's owner, at a
// moment when no other process writes the file: a write under way would lose its temporary.
void removeLeftoverTemporaries(const std::filesystem::path& path);

// The whole content of a file, or nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace ojovela
