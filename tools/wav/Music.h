#pragma once
// Music as the analyser hears it, for the native tools (zeltc render and the
// Linux program's --audio): interleaved 16-bit stereo at 44100 Hz, read from a
// WAV file by our reader or decoded by ffmpeg, which runs as a child process
// and is never linked. The child-process helpers serve ffmpeg's other uses.
#include <sys/types.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Anything that keeps the music from being read: the text names the file and why.
struct MusicError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const int kMusicRate = 44100; // what the analyser expects, as the player hands it over

// The whole piece as interleaved stereo at kMusicRate: WAV by our reader,
// anything else through ffmpeg. Throws MusicError.
std::vector<int16_t> readMusic(const std::string& path);

// Linear resampling of interleaved stereo from rate to kMusicRate.
std::vector<int16_t> resampledStereo(const std::vector<int16_t>& in, int rate);

// A program on PATH, or "" when there is none.
std::string programOnPath(const char* program);
// ffmpeg's path; a MusicError saying what needed it (why) when it is missing.
std::string ffmpegOrFail(const char* why);

// argv run with one end of a pipe as its standard input (toChild) or output.
struct ChildProcess {
    pid_t pid = -1;
    int fd = -1;
};
ChildProcess spawnChild(const std::vector<std::string>& argv, bool toChild);
// Closes the pipe and waits: the child's exit status (128 when it did not exit).
int finishChild(ChildProcess& c);
