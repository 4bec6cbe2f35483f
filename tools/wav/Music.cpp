/*
 * Reads a music file into interleaved 16-bit stereo samples at kMusicRate. Names ending in .wav,
 * in any case, go through readWavFile and resampledStereo; anything else is decoded by an ffmpeg
 * found on PATH, run as a child whose standard output is read through a pipe. spawnChild and
 * finishChild are used as a pair: the first returns the parent's end of the pipe, the second
 * closes it and reaps the child.
 */
#include "tools/wav/Music.h"

#include "tools/wav/Wav.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool endsWithWav(const std::string& path) {
    // The dot must follow the last slash, so a dotted directory as in a.wav/song does not count;
    // case is ignored, so SONG.WAV matches.
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = path.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".wav";
}

} // namespace

std::string programOnPath(const char* program) {
    const char* path = std::getenv("PATH");
    // An unset PATH falls back to two standard directories. Empty entries from a doubled or
    // trailing colon are skipped by the end > start test, and the first executable in PATH order
    // wins.
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

std::string ffmpegOrFail(const char* why) {
    std::string ffmpeg = programOnPath("ffmpeg");
    if (ffmpeg.empty())
        throw MusicError(std::string(why) +
                         " needs ffmpeg, which is not installed (Debian: apt-get install ffmpeg); "
                         "WAV music and PNG frames need nothing more");
    return ffmpeg;
}

ChildProcess spawnChild(const std::vector<std::string>& argv, bool toChild) {
    int fds[2];
    if (pipe(fds) != 0) throw MusicError(std::string("cannot make a pipe: ") + std::strerror(errno));
    const pid_t pid = fork();
    if (pid < 0) throw MusicError(std::string("cannot start ") + argv[0] + ": " + std::strerror(errno));
    if (pid == 0) {
        // The chosen end becomes stdin or stdout and both original descriptors are closed; execv
        // does not search PATH, so argv[0] must be a full path such as programOnPath returns.
        dup2(toChild ? fds[0] : fds[1], toChild ? 0 : 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails; finishChild then reports 127.
        _exit(127);
    }
    // The parent closes the child's end, so a reader sees end of file once the child exits, and a
    // child reading stdin sees it once the parent's end is closed.
    close(toChild ? fds[0] : fds[1]);
    return ChildProcess{pid, toChild ? fds[1] : fds[0]};
}

int finishChild(ChildProcess& c) {
    // Closing before waiting lets a child that reads the pipe see end of file and exit instead of
    // both sides blocking.
    if (c.fd >= 0) close(c.fd);
    c.fd = -1;
    int status = 0;
    while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit status and gives 128.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::vector<int16_t> resampledStereo(const std::vector<int16_t>& in, int rate) {
    if (rate == kMusicRate || rate <= 0 || in.empty()) return in;
    const size_t frames = in.size() / 2;
    // Output length is scaled by the rate ratio: 1000 frames at 22050 Hz give 2000 frames.
    const size_t out = static_cast<size_t>(static_cast<double>(frames) * kMusicRate / rate);
    std::vector<int16_t> result(out * 2);
    for (size_t i = 0; i < out; ++i) {
        // Each output frame blends the two input frames around position p: at 22050 Hz, output
        // frame 3 has p = 1.5, the mean of input frames 1 and 2; k1 is clamped so the last frame
        // blends with itself.
        const double p = static_cast<double>(i) * rate / kMusicRate;
        const size_t k = std::min(frames - 1, static_cast<size_t>(p));
        const size_t k1 = std::min(frames - 1, k + 1);
        const double f = p - static_cast<double>(k);
        for (int ch = 0; ch < 2; ++ch)
            result[2 * i + ch] =
                static_cast<int16_t>(std::lround(in[2 * k + ch] * (1.0 - f) + in[2 * k1 + ch] * f));
    }
    return result;
}

std::vector<int16_t> readMusic(const std::string& path) {
    // Checked first so a missing file reports the system's reason rather than a parse or decoder
    // error.
    if (access(path.c_str(), R_OK) != 0)
        throw MusicError("cannot read " + path + ": " + std::strerror(errno));
    if (endsWithWav(path)) {
        WavAudio audio;
        std::string error;
        if (!readWavFile(path, audio, error)) throw MusicError(error);
        return resampledStereo(audio.samples, audio.sampleRate);
    }
    const std::string ffmpeg = ffmpegOrFail(("decoding " + path).c_str());
    ChildProcess c = spawnChild({ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-i", path, "-f",
                                 "s16le", "-ac", "2", "-ar", std::to_string(kMusicRate), "-"},
                                false);
    std::vector<int16_t> samples;
    std::vector<char> bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(c.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    if (finishChild(c) != 0) throw MusicError("ffmpeg could not decode " + path);
    // Four bytes make one stereo frame, so a trailing partial frame is dropped: 10 bytes give 2
    // frames, 4 samples.
    samples.resize(bytes.size() / 4 * 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(int16_t));
    // Only this path rejects empty output; a WAV with an empty data chunk returns an empty vector.
    if (samples.empty()) throw MusicError(path + " holds no sound");
    return samples;
}
