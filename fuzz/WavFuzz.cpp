// Parses arbitrary bytes as a WAV file: no crash, and an accepted file gives
// whole stereo frames of a supported layout that encode and parse back alike.
#include "tools/wav/Wav.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    WavAudio audio;
    std::string error;
    if (!parseWav(data, size, audio, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (audio.samples.size() % 2 != 0 || audio.sampleRate <= 0) std::abort();
    if (audio.fileChannels != 1 && audio.fileChannels != 2) std::abort();
    if (audio.fileBits != 8 && audio.fileBits != 16) std::abort();
    std::vector<unsigned char> again = encodeWav(audio.sampleRate, 2, audio.samples.data(), audio.frames());
    WavAudio back;
    if (!parseWav(again.data(), again.size(), back, error) || back.samples != audio.samples) std::abort();
    return 0;
}
