/*
 * Sets up a player run in a folder of its own and reads back what it left. A PlayerTree starts
 * with the plug-in at the folder's root; copyFile and copyFiles fill in data, modules and
 * textures, and writePrefs writes data\prefs.txt with defaults, changes and the frame-timed
 * actions. play then starts vis-host on that folder and gathers the exit code, output, first
 * message box and log, and picture loads the saved frames. The destructor can keep the pictures
 * and log elsewhere, so the order is construct, copy, writePrefs, play, then picture.
 */
#include "tests/plugin/PlayerRun.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "core/Settings.h"
#include "app/Zelt.h"
#include "tests/support/RunProgram.h"
#include "tools/wav/Wav.h"

#ifndef VIS_HOST_EXE
#error "VIS_HOST_EXE and VIS_ZELT_DLL name the programs under test"
#endif

namespace {

// The per-frame script: counts frames in f, runs the preference t/<f>, and
// saves the frame while rec is 1.
const char kFrameScript[] =
    "set([f],round(add(get([f]),[1])));set([a],getinfo(strcat([t/],get([f]))));"
    "if(strlen(get([a])),get([a]));if(get([rec]),[screenshot(strcat(get([tag]),get([f]),[.png]))])";

// The text of the first message box that vis-host answered (its output writes
// line ends and backslashes as escapes), "" when there was none.
std::string firstBox(const std::string& output) {
    const std::string marker = "vis-host: message box \"Zelt\": ";
    const size_t at = output.find(marker);
    if (at == std::string::npos) return "";
    // With no line end after the marker the box text runs to the end of the output.
    const size_t end = output.find('\n', at);
    const std::string line = output.substr(
        at + marker.size(), end == std::string::npos ? std::string::npos : end - at - marker.size());
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
        // Carriage returns are dropped, so Windows line ends leave only the line feed.
        if (line[i] == '\r') continue;
        // A backslash followed by n becomes a line end; any other escaped character stands for
        // itself, so two backslashes give one. A lone backslash at the very end is kept as it is.
        if (line[i] == '\\' && i + 1 < line.size()) {
            text += line[i + 1] == 'n' ? '\n' : line[i + 1];
            ++i;
        } else {
            text += line[i];
        }
    }
    return text;
}

void makeDirectories(const std::string& path) {
    // Each prefix is created in turn, parent before child. The search starts at index 3 so the
    // backslash of a drive root such as "C:\" is not taken for a folder. Errors for folders that
    // already exist are ignored.
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryA(path.c_str(), nullptr);
}

std::string withSeparator(std::string dir) {
    // An empty dir stays empty, so the pattern then searches the current directory.
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
    return dir;
}

} // namespace

std::vector<std::string> filesIn(const std::string& dir, const char* pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((withSeparator(dir) + pattern).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        // Only files are listed; folders matching the pattern are skipped.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    // The names are sorted so callers that lay out frames in list order get the same order on
    // every run.
    std::sort(names.begin(), names.end());
    return names;
}

PlayerTree::PlayerTree() {
    makeDirectories(dir_.file("data\\predefine"));
    makeDirectories(dir_.file("dll"));
    copyFile(winePath(VIS_ZELT_DLL), "");
    EXPECT_TRUE(entry_.ok());
}

PlayerTree::~PlayerTree() {
    // ZELT_KEEP_PICTURES=DIR keeps the pictures and the log of the run there.
    if (const char* keep = std::getenv("ZELT_KEEP_PICTURES")) {
        // Only the folder's root is searched, so pictures in subfolders are not kept; FALSE lets
        // earlier copies be overwritten.
        for (const char* pattern : {"*.png", "*.jpg"})
            for (const std::string& name : filesIn(dir_.path(), pattern))
                CopyFileA(dir_.file(name).c_str(), (withSeparator(keep) + name).c_str(), FALSE);
        CopyFileA(dir_.file("data\\log.txt").c_str(), (withSeparator(keep) + "log.txt").c_str(), FALSE);
    }
}

void PlayerTree::copyFile(const std::string& from, const std::string& toRelative) {
    std::string to = dir_.file(toRelative);
    // An empty toRelative means the folder root, which already exists.
    if (!toRelative.empty()) makeDirectories(to);
    // With no slash at all, npos + 1 wraps to 0 and the whole of from is the file name.
    const size_t slash = from.find_last_of("\\/");
    to = withSeparator(to) + from.substr(slash + 1);
    EXPECT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE)) << from << " -> " << to;
}

void PlayerTree::copyFiles(const std::string& fromDir, const char* pattern, const std::string& toRelative) {
    const std::vector<std::string> names = filesIn(fromDir, pattern);
    // A pattern that matches nothing fails the test but does not stop it.
    EXPECT_FALSE(names.empty()) << fromDir << pattern;
    for (const std::string& name : names)
        copyFile(withSeparator(fromDir) + name, toRelative);
}

void PlayerTree::writePrefs(const std::map<std::string, std::string>& changes,
                            const std::map<int, std::string>& actions) {
    CSettings settings;
    // Defaults are written first so any key in changes overrides them.
    writeDefaults(settings);
    settings.SET("osd/fps", "0"); // pictures of the scenes alone
    for (const auto& c : changes)
        settings.SET(c.first.c_str(), c.second.c_str());
    // The frame script is installed only when there are actions to run.
    if (!actions.empty()) settings.SET("key/ZELT_FRAME+", kFrameScript);
    for (const auto& a : actions)
        settings.SET(("t/" + std::to_string(a.first + kStartUpFrames)).c_str(), a.second.c_str());
    settings.save(dir_.file("data\\prefs.txt").c_str());
}

// The player answers the plug-in's message boxes with their default button
// after half a second, as a user would; the plug-in would otherwise wait.
PlayerResult PlayerTree::play(const std::string& wav, double seconds, const std::string& keys,
                              const std::string& extra) {
    std::string args = "\"" + winePath(VIS_HOST_EXE) + "\" --plugin \"" + dir_.file("vis_Zelt.dll") + "\"";
    if (!wav.empty()) args += " --wav \"" + dir_.file(wav) + "\"";
    args += " --seconds " + std::to_string(seconds) + " --answer-boxes 0.5";
    if (!keys.empty()) args += " --keys " + keys;
    if (!extra.empty()) args += " " + extra;
    PlayerResult result;
    // The run starts in the folder, and data\log.txt is read only after it ends.
    result.exitCode = runProgram(args, result.output, dir_.path().c_str());
    result.box = firstBox(result.output);
    result.log = dir_.read("data\\log.txt");
    return result;
}

Image PlayerTree::picture(const std::string& name) const {
    Image image;
    // A missing file leaves the image empty, which callers check with empty().
    image.load(dir_.file(name).c_str());
    return image;
}

void writeStereoWav(const std::string& path, int rate, const std::vector<short>& samples) {
    std::string error;
    // Samples are interleaved stereo, so the frame count is half their number.
    ASSERT_TRUE(writeWavFile(path, rate, 2, samples.data(), samples.size() / 2, error)) << error;
}

double pictureDifference(const Image& a, const Image& b) {
    // Pictures that cannot be compared get 255, the largest possible mean, so any threshold counts
    // them as different.
    if (a.empty() || b.empty() || a.width() != b.width() || a.height() != b.height() || a.channels() < 3 ||
        b.channels() < 3)
        return 255.0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(static_cast<int>(a.pixel(x, y)[c]) - static_cast<int>(b.pixel(x, y)[c]));
    // This is the mean absolute channel difference over the first three channels, from 0 to 255; a
    // black picture against a white one gives 255.
    return sum / (3.0 * a.width() * a.height());
}

double pictureBrightness(const Image& image) {
    if (image.empty() || image.channels() < 3) return 0.0;
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            for (int c = 0; c < 3; ++c)
                sum += image.pixel(x, y)[c];
    return sum / (3.0 * image.width() * image.height());
}
