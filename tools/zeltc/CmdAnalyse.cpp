// zeltc analyse FILE.wav [--full]: runs a WAV file through a fresh analyser,
// 512 stereo pairs at a time (the last block padded with silence), and prints
// one line per block: the block number (from 0), then SoundData words 0 to 3
// (bands a, b, c and the spectral centre), or all 2052 words with --full, each
// as "%.9g", separated by single blanks. The sample rate is not used: the
// analyser sees blocks, as it does in the player.
#include "core/Log.h"
#include "sound/Analyse.h"
#include "tools/wav/Wav.h"
#include "tools/zeltc/Zeltc.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

int runAnalyse(const std::vector<std::string>& args) {
    std::string file;
    bool full = false;
    for (const std::string& a : args) {
        if (a == "--full") {
            full = true;
        } else if (file.empty() && !(a.size() > 1 && a[0] == '-')) {
            file = a;
        } else {
            std::fprintf(stderr,
                         "zeltc analyse: unexpected argument '%s'\nusage: zeltc analyse FILE.wav [--full]\n",
                         a.c_str());
            return 2;
        }
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: zeltc analyse FILE.wav [--full]\n");
        return 2;
    }
    WavAudio audio;
    std::string error;
    if (!readWavFile(file, audio, error)) {
        std::fprintf(stderr, "zeltc analyse: %s\n", error.c_str());
        return 1;
    }

    logSetFileLogging(false);

    std::vector<float> soundData(SOUND_DATA_FLOATS);
    CAnalyse analyser(soundData.data());
    // The band keys as a fresh preferences file holds them.
    for (const SoundBandKey& k : kSoundBandKeys)
        analyser.takeSetting(k.key, k.firstStart);
    std::vector<int16_t> block(2 * CAnalyse::PAIRS);
    const size_t frames = audio.frames();
    const int words = full ? SOUND_DATA_FLOATS : 4;
    std::string line;
    char number[32];
    for (size_t start = 0, n = 0; start < frames; start += CAnalyse::PAIRS, ++n) {
        size_t count = std::min<size_t>(CAnalyse::PAIRS, frames - start);
        std::fill(block.begin(), block.end(), int16_t(0));
        std::copy(audio.samples.begin() + 2 * start, audio.samples.begin() + 2 * (start + count),
                  block.begin());
        analyser.analyse(block.data());
        line = std::to_string(n);
        for (int i = 0; i < words; ++i) {
            std::snprintf(number, sizeof number, " %.9g", static_cast<double>(soundData[i]));
            line += number;
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "zeltc analyse: cannot write the output\n");
        return 1;
    }
    return 0;
}

ZeltcCommand cmd("analyse", "analyse FILE.wav [--full]", runAnalyse);

} // namespace
