/*
 * Converts between WAV bytes and WavAudio. parseWav walks the RIFF chunks of an in-memory image,
 * takes the format from the fmt chunk and turns the first data chunk into interleaved 16-bit
 * stereo, widening 8-bit samples and duplicating mono; readWavFile loads a whole file, feeds it to
 * parseWav and prefixes the path to any error. encodeWav builds a 16-bit PCM image behind a
 * 44-byte header, which writeWavFile writes out. Multi-byte fields go through the byte helpers, so
 * they are little-endian whatever the host's byte order.
 */
#include "tools/wav/Wav.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Assembled byte by byte, so the value is little-endian on any host and the pointer needs no
// alignment.
uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// Appends the low byte first, matching le32 and le16.
void put32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put16(std::vector<unsigned char>& out, uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
// Byte by byte: g++ 12 at -O3 takes a four-byte insert after the reserve for
// an overflow (a false -Wstringop-overflow that -Werror makes fatal).
void putId(std::vector<unsigned char>& out, const char* id) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(id[i]));
}

enum : uint16_t { FORMAT_PCM = 1, FORMAT_EXTENSIBLE = 0xFFFE };

// Sets error and returns false, so each failure is a single return.
bool fail(std::string& error, const std::string& text) {
    error = text;
    return false;
}

} // namespace

bool parseWav(const unsigned char* data, size_t size, WavAudio& audio, std::string& error) {
    audio = WavAudio();
    // The RIFF size field at bytes 4 to 7 is not read; only the two tags are checked.
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return fail(error, "not a RIFF WAVE file");

    bool haveFormat = false;
    int channels = 0, bits = 0;
    uint32_t rate = 0;
    size_t pos = 12;
    // Chunks follow one another, each padded to an even length. The RIFF size
    // is not trusted: the file's own length bounds the walk.
    while (size - pos >= 8) {
        // pos never passes size: it moves past a body only when the whole body is present, and
        // past a pad byte only when one exists, so size - pos cannot wrap.
        const unsigned char* chunk = data + pos;
        uint32_t length = le32(chunk + 4);
        size_t bodyStart = pos + 8;
        size_t available = size - bodyStart;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Offsets from the chunk start: tag 8, channels 10, rate 12, block alignment 20, bits
            // 22; the byte rate at 16 is not read. Both the declared length and the bytes present
            // must cover 16 body bytes.
            if (length < 16 || available < 16) return fail(error, "broken fmt chunk (shorter than 16 bytes)");
            uint16_t tag = le16(chunk + 8);
            channels = le16(chunk + 10);
            rate = le32(chunk + 12);
            uint16_t blockAlign = le16(chunk + 20);
            bits = le16(chunk + 22);
            if (tag == FORMAT_EXTENSIBLE) {
                // The sub-format GUID starts with the plain format tag.
                if (length < 40 || available < 40)
                    return fail(error, "broken fmt chunk (extensible format shorter than 40 bytes)");
                // Chunk offset 8 + 24 is body byte 24, where the sub-format begins in the 40-byte
                // extensible layout.
                tag = le16(chunk + 8 + 24);
            }
            if (tag != FORMAT_PCM)
                return fail(error, "unsupported format tag " + std::to_string(tag) +
                                       ": only uncompressed PCM is read");
            if (bits != 8 && bits != 16)
                return fail(error,
                            "unsupported sample size: " + std::to_string(bits) + " bits (8 or 16 are read)");
            if (channels != 1 && channels != 2)
                return fail(error, "unsupported channel count: " + std::to_string(channels) +
                                       " (mono or stereo are read)");
            // The upper bound keeps the later cast of rate to int from overflowing.
            if (rate == 0 || rate > 0x7FFFFFFFu)
                return fail(error, "invalid sample rate " + std::to_string(rate));
            // Stereo 16-bit needs 4 and mono 8-bit needs 1; the sample loop steps by exactly
            // channels * bits / 8 bytes per frame.
            if (blockAlign != channels * bits / 8)
                return fail(error, "invalid block alignment " + std::to_string(blockAlign) + " for " +
                                       std::to_string(channels) + " channel(s) of " + std::to_string(bits) +
                                       " bits");
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // channels and bits must be known before frames can be sized.
            if (!haveFormat) return fail(error, "data chunk before the fmt chunk");
            // A truncated file yields only the bytes present, and a trailing partial frame is
            // dropped: 10 bytes of 16-bit stereo give 2 frames.
            size_t bytes = length < available ? length : available;
            size_t frameBytes = size_t(channels) * bits / 8;
            size_t frames = bytes / frameBytes;
            audio.sampleRate = static_cast<int>(rate);
            audio.fileChannels = channels;
            audio.fileBits = bits;
            audio.samples.resize(frames * 2);
            const unsigned char* p = data + bodyStart;
            for (size_t f = 0; f < frames; ++f) {
                int16_t s[2] = {0, 0};
                for (int c = 0; c < channels; ++c) {
                    if (bits == 8) {
                        // 8-bit samples are unsigned around 128: 0 gives -32768, 128 gives 0, 255
                        // gives 32512.
                        s[c] = static_cast<int16_t>((int(*p) - 128) * 256);
                        p += 1;
                    } else {
                        s[c] = static_cast<int16_t>(le16(p));
                        p += 2;
                    }
                }
                if (channels == 1) s[1] = s[0];
                audio.samples[2 * f] = s[0];
                audio.samples[2 * f + 1] = s[1];
            }
            // Parsing ends at the first data chunk; later chunks are ignored.
            return true;
        }
        // A chunk claiming more bytes than remain ends the walk, and the error then depends on
        // whether a fmt chunk was seen.
        if (length > available) break;
        pos = bodyStart + length;
        // An odd length is followed by a pad byte; a file ending right after an odd body stops
        // here instead of stepping past the end.
        if (length & 1) {
            if (pos >= size) break;
            ++pos;
        }
    }
    return fail(error, haveFormat ? "no data chunk" : "no fmt chunk");
}

bool readWavFile(const std::string& path, WavAudio& audio, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return fail(error, path + ": cannot open (" + std::strerror(errno) + ")");
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    size_t n;
    // fread returns 0 both at end of file and on error; ferror below tells them apart.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError) return fail(error, path + ": read error");
    // An empty file reaches parseWav with size 0 and fails its first check as not a RIFF WAVE
    // file.
    if (!parseWav(bytes.data(), bytes.size(), audio, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::vector<unsigned char> encodeWav(int sampleRate, int channels, const int16_t* samples, size_t frames) {
    // Two bytes per sample: one second of 44100 Hz stereo is 176400 bytes.
    uint32_t dataBytes = static_cast<uint32_t>(frames * channels * 2);
    std::vector<unsigned char> out;
    out.reserve(44 + dataBytes);
    putId(out, "RIFF");
    // The RIFF size counts everything after its own field: the 36 remaining header bytes plus the
    // data.
    put32(out, 36 + dataBytes);
    putId(out, "WAVE");
    putId(out, "fmt ");
    put32(out, 16);
    put16(out, FORMAT_PCM);
    put16(out, static_cast<uint16_t>(channels));
    put32(out, static_cast<uint32_t>(sampleRate));
    // The byte-rate field is 32 bits: a rate too high for it (a parsed file may
    // carry any rate up to 2^31 - 1) writes the largest value it holds.
    uint64_t byteRate = uint64_t(uint32_t(sampleRate)) * uint32_t(channels) * 2u;
    put32(out, byteRate > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(byteRate));
    // Block alignment is two bytes per channel, 4 for stereo.
    put16(out, static_cast<uint16_t>(channels * 2));
    put16(out, 16);
    putId(out, "data");
    put32(out, dataBytes);
    for (size_t i = 0; i < frames * channels; ++i)
        put16(out, static_cast<uint16_t>(samples[i]));
    return out;
}

bool writeWavFile(const std::string& path, int sampleRate, int channels, const int16_t* samples,
                  size_t frames, std::string& error) {
    if (channels != 1 && channels != 2) return fail(error, "only mono or stereo files are written");
    std::vector<unsigned char> image = encodeWav(sampleRate, channels, samples, frames);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return fail(error, path + ": cannot create (" + std::strerror(errno) + ")");
    bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    // fclose is evaluated first, so it runs even after a short fwrite, and a failure it reports
    // also counts as a write error.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) return fail(error, path + ": write error");
    return true;
}
