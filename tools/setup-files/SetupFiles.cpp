/*
 * Keeps an installed file tree in step with a staged copy while sparing files the user changed.
 * Files are compared by a 64-bit FNV-1a hash: installTree hashes each staged file and decides
 * whether to copy, leave or keep it by comparing the target's current hash with the new one and
 * with the hash the old manifest recorded, then deletes unchanged files the old manifest lists
 * that are no longer staged, prunes emptied folders and writes a manifest of the staged hashes.
 * uninstallTree deletes only files whose content still matches the manifest, then the manifest and
 * empty folders. formatManifest and parseManifest turn the manifest text to and from a
 * name-to-hash map.
 */
#include "tools/setup-files/SetupFiles.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace setupfiles {

namespace {

// The 64-bit FNV offset basis and prime; changing either changes every hash, and each file listed
// in an existing manifest would then count as the user's.
const uint64_t kFnvOffset = 14695981039346656037ull;
const uint64_t kFnvPrime = 1099511628211ull;

uint64_t fnv(uint64_t hash, const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        // Each byte is XORed in before the multiply, the FNV-1a order.
        hash ^= static_cast<unsigned char>(data[i]);
        hash *= kFnvPrime;
    }
    return hash;
}

std::string relativeName(const fs::path& file, const fs::path& root) {
    // The generic form with '/' separators keeps names in the manifest the same however the
    // platform writes paths.
    return file.lexically_relative(root).generic_u8string();
}

fs::path fromName(const fs::path& root, const std::string& name) { return root / fs::u8path(name); }

// Every regular file under root, by relative name.
std::vector<std::string> listFiles(const fs::path& root) {
    std::vector<std::string> names;
    std::error_code ec;
    // Any error ends the walk quietly, so the list holds what was reached before it; folders are
    // walked but not listed.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) names.push_back(relativeName(it->path(), root));
    }
    // Sorted so installation and the report follow path order.
    std::sort(names.begin(), names.end());
    return names;
}

bool sameHash(const fs::path& file, uint64_t expected) {
    uint64_t hash;
    // A file that cannot be read never matches, so it counts as changed.
    return hashFile(file, hash) && hash == expected;
}

// Copied through streams: the mingw-w64 runtime's copy_file fails with
// overwrite_existing when the target exists, which is the upgrade case.
bool copyFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (ec) return false;
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!in || !out) return false;
    char buffer[65536];
    // The last read is short and gcount gives its size; a final read of zero bytes writes nothing.
    while (in) {
        in.read(buffer, sizeof buffer);
        out.write(buffer, in.gcount());
    }
    out.close();
    // End of file after the last read is expected; success needs a clean close of the output and
    // no read error.
    return static_cast<bool>(out) && !in.bad();
}

// Removes the folders between each removed file and root (root included) that are now empty.
void removeEmptyFolders(const fs::path& root, const std::set<fs::path>& folders) {
    std::vector<fs::path> candidates;
    for (const fs::path& folder : folders) {
        // Collects the folder and each ancestor up to and including root; the second test also
        // stops at a filesystem root when the folder is not under root.
        for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
            candidates.push_back(p);
            if (p == root || p == p.parent_path()) break;
        }
    }
    // deepest first
    std::sort(candidates.begin(), candidates.end(),
              [](const fs::path& a, const fs::path& b) { return a.native().size() > b.native().size(); });
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (const fs::path& p : candidates) {
        std::error_code ec;
        // Folders that still hold anything, such as the user's files, stay.
        if (fs::is_directory(p, ec) && fs::is_empty(p, ec)) fs::remove(p, ec);
    }
}

} // namespace

uint64_t hashBytes(const std::string& bytes) { return fnv(kFnvOffset, bytes.data(), bytes.size()); }

bool hashFile(const fs::path& file, uint64_t& hash) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    uint64_t h = kFnvOffset;
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        h = fnv(h, buffer, static_cast<size_t>(in.gcount()));
    }
    // End of file stops the loop normally; only a read error makes the hash fail.
    if (in.bad()) return false;
    hash = h;
    return true;
}

std::string formatManifest(const Manifest& manifest) {
    std::string text;
    for (const auto& entry : manifest) {
        char hex[17];
        // 16 lowercase hex digits, zero-padded: a hash of 0xab is written as 00000000000000ab.
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(entry.second));
        text += hex;
        text += ' ';
        text += entry.first;
        text += '\n';
    }
    return text;
}

Manifest parseManifest(const std::string& text) {
    Manifest manifest;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Lines ending in CRLF parse the same as LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line needs 16 digits, a blank at index 16 and at least one character of name.
        if (line.size() < 18 || line[16] != ' ') continue;
        uint64_t hash = 0;
        bool hex = true;
        for (int i = 0; i < 16 && hex; ++i) {
            char c = line[i];
            // Only lowercase hex digits are accepted, the form formatManifest writes; a line with
            // an uppercase digit is skipped.
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0) hex = false;
            hash = hash << 4 | static_cast<uint64_t>(digit);
        }
        std::string name = line.substr(17);
        // A name that leaves the tree is never ours to touch.
        fs::path rel = fs::u8path(name);
        bool inside = !rel.is_absolute() && !rel.has_root_name() && !rel.has_root_directory();
        for (const auto& part : rel)
            if (part == "..") inside = false;
        // When a name appears twice, the later line wins.
        if (hex && inside) manifest[name] = hash;
    }
    return manifest;
}

Manifest readManifest(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return parseManifest(text.str());
}

bool writeManifest(const fs::path& file, const Manifest& manifest) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    // A failure to create the folder shows up as the stream failing, so the function returns
    // false.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << formatManifest(manifest);
    out.close();
    return static_cast<bool>(out);
}

const char* actionName(Action action) {
    switch (action) {
    case Action::Installed:
        return "installed";
    case Action::Updated:
        return "updated";
    case Action::Same:
        return "unchanged";
    case Action::KeptEdited:
        return "kept (edited)";
    case Action::Removed:
        return "removed";
    case Action::KeptUser:
        return "kept";
    case Action::Failed:
        return "FAILED";
    }
    return "?";
}

bool Report::ok() const {
    // A single failed file makes the whole report fail.
    return std::none_of(files.begin(), files.end(), [](const auto& f) { return f.first == Action::Failed; });
}

Report installTree(const fs::path& stage, const fs::path& target, const fs::path& manifestFile) {
    Report report;
    Manifest old = readManifest(manifestFile);
    Manifest shipped;
    for (const std::string& name : listFiles(stage)) {
        fs::path from = fromName(stage, name), to = fromName(target, name);
        uint64_t newHash;
        // An unreadable staged file is left out of shipped, so an unchanged old copy of it is
        // removed below as no longer shipped.
        if (!hashFile(from, newHash)) {
            report.files.emplace_back(Action::Failed, name);
            continue;
        }
        shipped[name] = newHash;
        std::error_code ec;
        Action action;
        uint64_t current;
        // Checked in order: missing is copied, identical is left, still matching the old recorded
        // hash is replaced, anything else is the user's edit and kept.
        if (!fs::exists(to, ec)) {
            action = copyFile(from, to) ? Action::Installed : Action::Failed;
        } else if (hashFile(to, current) && current == newHash) {
            action = Action::Same;
        } else if (old.count(name) && sameHash(to, old[name])) {
            action = copyFile(from, to) ? Action::Updated : Action::Failed;
        } else {
            // The edited file's name still enters shipped with the new hash, so later installs
            // keep treating it as edited and uninstall keeps it.
            action = Action::KeptEdited;
        }
        report.files.emplace_back(action, name);
    }
    // Files an earlier version shipped and this one does not: removed when
    // unchanged (an old scene could fail to compile with the new engine).
    std::set<fs::path> emptied;
    for (const auto& entry : old) {
        if (shipped.count(entry.first)) continue;
        fs::path file = fromName(target, entry.first);
        // A file changed since installation or already gone is left alone.
        if (!sameHash(file, entry.second)) continue;
        std::error_code ec;
        report.files.emplace_back(fs::remove(file, ec) ? Action::Removed : Action::Failed, entry.first);
        // The folder is recorded even when removal failed; removeEmptyFolders only takes empty
        // ones.
        emptied.insert(file.parent_path());
    }
    removeEmptyFolders(target, emptied);
    // The new manifest lists only the staged files, so old files kept because the user changed
    // them are no longer tracked and stay the user's.
    if (!writeManifest(manifestFile, shipped))
        report.files.emplace_back(Action::Failed, manifestFile.u8string());
    return report;
}

Report uninstallTree(const fs::path& target, const fs::path& manifestFile) {
    Report report;
    std::set<fs::path> emptied;
    for (const auto& entry : readManifest(manifestFile)) {
        fs::path file = fromName(target, entry.first);
        std::error_code ec;
        if (!fs::exists(file, ec)) {
            emptied.insert(file.parent_path()); // gone already: its folder may be empty
            continue;
        }
        if (sameHash(file, entry.second)) {
            report.files.emplace_back(fs::remove(file, ec) ? Action::Removed : Action::Failed, entry.first);
            emptied.insert(file.parent_path());
        } else {
            // A changed file stays and is reported as kept.
            report.files.emplace_back(Action::KeptUser, entry.first);
        }
    }
    std::error_code ec;
    // The manifest goes in every case, so files whose removal failed are no longer tracked.
    fs::remove(manifestFile, ec);
    // Target is added so it is removed too when nothing is left in it.
    emptied.insert(target);
    removeEmptyFolders(target, emptied);
    return report;
}

} // namespace setupfiles
