#pragma once
// Reading (and, for tests and generated data, writing) RIFF WAVE files.
//
// The reader takes uncompressed PCM with 8-bit (unsigned) or 16-bit (signed)
// samples, one or two channels, at any sample rate. Whatever the file holds,
// the result is interleaved 16-bit stereo: left, right, left, right, ...
// Mono is duplicated to both channels; 8-bit samples are widened ((b - 128) << 8).
// Anything else (compressed formats, 24/32-bit or float samples, more than two
// channels) is refused with a clear error text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct WavAudio {
    int sampleRate = 0;           // frames per second, as the file states it
    int fileChannels = 0;         // 1 or 2, as stored in the file
    int fileBits = 0;             // 8 or 16, as stored in the file
    std::vector<int16_t> samples; // interleaved stereo pairs (always an even count)

    size_t frames() const { return samples.size() / 2; }
};

// Parses a whole file image. Returns true and fills audio, or returns false and
// sets error to a text fit for the user ("unsupported sample size: 24 bits ...").
// A data chunk that claims more bytes than the file holds (a recording cut
// short) is read as far as it goes, in whole frames.
bool parseWav(const unsigned char* data, size_t size, WavAudio& audio, std::string& error);

// Reads the file at path (a native path, opened in binary mode). On failure the
// error text names the file.
bool readWavFile(const std::string& path, WavAudio& audio, std::string& error);

// Writes 16-bit PCM: frames × channels interleaved samples (channels 1 or 2).
// Returns false with an error text when the file cannot be written.
bool writeWavFile(const std::string& path, int sampleRate, int channels, const int16_t* samples,
                  size_t frames, std::string& error);
// The same file image in memory.
std::vector<unsigned char> encodeWav(int sampleRate, int channels, const int16_t* samples, size_t frames);
