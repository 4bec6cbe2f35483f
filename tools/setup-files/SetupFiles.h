#pragma once
// Installs and removes a tree of shipped files (the plug-in's data and dll
// folders) without touching what the user made or changed. A manifest beside
// the tree records, for every file the installer shipped, the hash of the
// version it shipped: a file whose content still has that hash is ours to
// replace or remove; any other file is the user's and stays.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace setupfiles {

namespace fs = std::filesystem;

// FNV-1a, 64 bits, over the whole file; false when it cannot be read.
bool hashFile(const fs::path& file, uint64_t& hash);
uint64_t hashBytes(const std::string& bytes);

// Relative path (generic form, '/' separators, UTF-8) -> hash of the shipped version.
using Manifest = std::map<std::string, uint64_t>;

// One line per file: 16 hex digits, a blank, the relative path.
std::string formatManifest(const Manifest& manifest);
// Lines that do not parse are skipped (a damaged manifest only makes the
// installer more careful: files it no longer knows count as the user's).
Manifest parseManifest(const std::string& text);
Manifest readManifest(const fs::path& file); // empty when missing
bool writeManifest(const fs::path& file, const Manifest& manifest);

// What happened to one file.
enum class Action {
    Installed,  // missing before: copied
    Updated,    // unchanged since the last installation: replaced
    Same,       // already the shipped content
    KeptEdited, // changed by the user: left alone
    Removed,    // ours and unchanged: deleted
    KeptUser,   // not ours or changed: left alone at removal
    Failed,     // could not be copied or deleted
};
const char* actionName(Action action);

struct Report {
    std::vector<std::pair<Action, std::string>> files; // in path order
    bool ok() const;
};

// Copies every file of stage into target where it is missing, already ours
// (its hash is the one the old manifest recorded) or identical; keeps edited
// files; deletes files the old manifest lists that are no longer shipped when
// they are unchanged. Writes the new manifest (the hashes of the shipped
// versions) to manifestFile.
Report installTree(const fs::path& stage, const fs::path& target, const fs::path& manifestFile);

// Deletes every file the manifest lists whose content still has the recorded
// hash, then the manifest, then the folders under target left empty (target
// itself too when empty). Everything else stays.
Report uninstallTree(const fs::path& target, const fs::path& manifestFile);

} // namespace setupfiles
