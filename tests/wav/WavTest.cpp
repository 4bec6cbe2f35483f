/*
 * Tests the WAV reader and writer against files built byte by byte in memory. The helpers write
 * little-endian fields, pad odd chunks, wrap chunks in a RIFF WAVE header, and build plain or
 * extensible fmt bodies, so each case spells out its whole file. Accepted files must come back as
 * interleaved 16-bit stereo that keeps the file's rate, channel count and sample size. Refused
 * files must give an exact error text and leave no samples.
 */
#include "tools/wav/Wav.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// Writes the low byte first, so put16(b, 0x1234) appends 0x34 then 0x12; bits above 16 are
// dropped.
void put16(Bytes& b, unsigned v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void put32(Bytes& b, unsigned v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// Appends the four-byte id, the body size and the body. An odd-sized body gets one zero pad byte
// that the size field does not count, so a 3-byte body takes 12 bytes in all.
void chunk(Bytes& b, const char* id, const Bytes& body) {
    b.insert(b.end(), id, id + 4);
    put32(b, static_cast<unsigned>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) b.push_back(0);
}
// Builds the 16-byte fmt body. A negative blockAlign means the consistent value channels × bits /
// 8, e.g. 4 for 16-bit stereo; passing a value lets a case declare a mismatched one. The byte rate
// is rate × alignment.
Bytes fmtBody(unsigned tag, unsigned channels, unsigned rate, unsigned bits, int blockAlign = -1) {
    unsigned align = blockAlign >= 0 ? unsigned(blockAlign) : channels * bits / 8;
    Bytes f;
    put16(f, tag);
    put16(f, channels);
    put32(f, rate);
    put32(f, rate * align);
    put16(f, align);
    put16(f, bits);
    return f;
}
// Extensible form: tag 0xFFFE in the base fields, then a 22-byte extension whose sub-tag carries
// the format the reader judges, as the extensible float case shows.
Bytes extensibleBody(unsigned subTag, unsigned channels, unsigned rate, unsigned bits) {
    Bytes f = fmtBody(0xFFFE, channels, rate, bits);
    put16(f, 22);   // extension size
    put16(f, bits); // valid bits
    put32(f, 3);    // channel mask
    put16(f, subTag);
    // Fixed bytes that finish the extension after the sub-tag: 2 + 4 + 2 + 14 gives the 22
    // declared above.
    static const unsigned char rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                           0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    f.insert(f.end(), rest, rest + 14);
    return f;
}
// The RIFF size counts the four-byte form type plus every chunk, so an empty chunk list gives 4.
Bytes riff(const Bytes& chunks) {
    Bytes b = {'R', 'I', 'F', 'F'};
    put32(b, static_cast<unsigned>(chunks.size() + 4));
    b.insert(b.end(), {'W', 'A', 'V', 'E'});
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}
Bytes wav(const Bytes& fmt, const Bytes& data) {
    Bytes c;
    chunk(c, "fmt ", fmt);
    chunk(c, "data", data);
    return riff(c);
}
// The mask keeps the two's-complement low half, so -1 becomes 0xFFFF.
Bytes le16s(std::initializer_list<int> v) {
    Bytes b;
    for (int s : v)
        put16(b, static_cast<unsigned>(s) & 0xFFFF);
    return b;
}

// Mono samples come back doubled, and 8-bit unsigned bytes become (byte − 128) × 256: 0 → -32768,
// 128 → 0, 255 → 32512, 127 → -256.
TEST(WavTest, ReadsSupportedLayoutsAsStereo16) {
    Bytes withExtras;
    {
        Bytes c;
        chunk(c, "LIST", Bytes{'a', 'b', 'c'}); // odd length: one pad byte follows
        chunk(c, "fmt ", fmtBody(1, 2, 22050, 16));
        chunk(c, "fact", Bytes{1, 2, 3, 4});
        chunk(c, "data", le16s({5, -6}));
        withExtras = riff(c);
    }
    // The data size field sits at offset 40, after 12 bytes of RIFF header, 24 of fmt chunk and
    // the 4-byte data id. Raising it from 6 to 0xFFFF leaves six real bytes: one whole stereo
    // frame plus a lone sample, so only 100 and -100 come back.
    Bytes truncated = wav(fmtBody(1, 2, 44100, 16), le16s({100, -100, 7}));
    // Claim more data than the file holds: the whole frames present are read.
    truncated[40] = 0xFF;
    truncated[41] = 0xFF;
    struct Case {
        const char* name;
        Bytes file;
        int rate, channels, bits;
        std::vector<int16_t> samples;
    } cases[] = {
        {"16-bit stereo",
         wav(fmtBody(1, 2, 44100, 16), le16s({1, -1, 32767, -32768})),
         44100,
         2,
         16,
         {1, -1, 32767, -32768}},
        {"16-bit mono duplicated",
         wav(fmtBody(1, 1, 8000, 16), le16s({300, -300})),
         8000,
         1,
         16,
         {300, 300, -300, -300}},
        {"8-bit mono widened",
         wav(fmtBody(1, 1, 11025, 8), Bytes{0, 128, 255}),
         11025,
         1,
         8,
         {-32768, -32768, 0, 0, 32512, 32512}},
        {"8-bit stereo widened", wav(fmtBody(1, 2, 48000, 8), Bytes{129, 127}), 48000, 2, 8, {256, -256}},
        {"extensible PCM", wav(extensibleBody(1, 2, 96000, 16), le16s({9, 8})), 96000, 2, 16, {9, 8}},
        {"chunks around fmt and data", withExtras, 22050, 2, 16, {5, -6}},
        {"data cut short", truncated, 44100, 2, 16, {100, -100}},
        {"empty data", wav(fmtBody(1, 2, 44100, 16), Bytes{}), 44100, 2, 16, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WavAudio audio;
        std::string error;
        ASSERT_TRUE(parseWav(c.file.data(), c.file.size(), audio, error)) << error;
        EXPECT_EQ(audio.sampleRate, c.rate);
        EXPECT_EQ(audio.fileChannels, c.channels);
        EXPECT_EQ(audio.fileBits, c.bits);
        EXPECT_EQ(audio.samples, c.samples);
        // Every output frame is one stereo pair, so frames() is half the sample count.
        EXPECT_EQ(audio.frames(), c.samples.size() / 2);
    }
}

TEST(WavTest, RefusesOtherFilesWithAClearText) {
    Bytes noData;
    {
        Bytes c;
        chunk(c, "fmt ", fmtBody(1, 2, 44100, 16));
        noData = riff(c);
    }
    Bytes dataFirst;
    {
        Bytes c;
        chunk(c, "data", le16s({1, 2}));
        chunk(c, "fmt ", fmtBody(1, 2, 44100, 16));
        dataFirst = riff(c);
    }
    // Changing the fourth byte turns the id RIFF into RIFX.
    Bytes rifx = wav(fmtBody(1, 2, 44100, 16), le16s({1, 2}));
    rifx[3] = 'X';
    Bytes shortFmt;
    {
        Bytes c;
        // Four bytes hold only a format tag and a channel count, with no rate or sizes.
        chunk(c, "fmt ", Bytes{1, 0, 2, 0});
        chunk(c, "data", le16s({1, 2}));
        shortFmt = riff(c);
    }
    struct Case {
        const char* name;
        Bytes file;
        const char* error;
    } cases[] = {
        {"empty", Bytes{}, "not a RIFF WAVE file"},
        {"other RIFF form", rifx, "not a RIFF WAVE file"},
        {"float samples", wav(fmtBody(3, 2, 44100, 32), Bytes(8, 0)),
         "unsupported format tag 3: only uncompressed PCM is read"},
        {"compressed", wav(fmtBody(2, 2, 44100, 4, 2048), Bytes(8, 0)),
         "unsupported format tag 2: only uncompressed PCM is read"},
        {"extensible float", wav(extensibleBody(3, 2, 44100, 32), Bytes(8, 0)),
         "unsupported format tag 3: only uncompressed PCM is read"},
        {"24-bit", wav(fmtBody(1, 2, 44100, 24), Bytes(6, 0)),
         "unsupported sample size: 24 bits (8 or 16 are read)"},
        {"six channels", wav(fmtBody(1, 6, 44100, 16), Bytes(12, 0)),
         "unsupported channel count: 6 (mono or stereo are read)"},
        {"no channels", wav(fmtBody(1, 0, 44100, 16), Bytes{}),
         "unsupported channel count: 0 (mono or stereo are read)"},
        {"rate zero", wav(fmtBody(1, 2, 0, 16), Bytes(4, 0)), "invalid sample rate 0"},
        {"block alignment", wav(fmtBody(1, 2, 44100, 16, 2), Bytes(4, 0)),
         "invalid block alignment 2 for 2 channel(s) of 16 bits"},
        {"short fmt", shortFmt, "broken fmt chunk (shorter than 16 bytes)"},
        {"no fmt", riff(Bytes{}), "no fmt chunk"},
        {"no data", noData, "no data chunk"},
        {"data before fmt", dataFirst, "data chunk before the fmt chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WavAudio audio;
        audio.sampleRate = 1;
        std::string error;
        EXPECT_FALSE(parseWav(c.file.data(), c.file.size(), audio, error));
        EXPECT_EQ(error, c.error);
        // Failure leaves no samples in the output.
        EXPECT_TRUE(audio.samples.empty());
    }
}

// The mono file reads back doubled into stereo but still reports one file channel.
TEST(WavTest, WrittenFileReadsBack) {
    TempDir dir;
    const int16_t stereo[] = {0, 1, -1, 32767, -32768, 1234};
    const int16_t mono[] = {10, -20, 30};
    std::string error;
    // The count is in frames: 3 stereo frames use all six samples, and 3 mono frames use three.
    ASSERT_TRUE(writeWavFile(dir.file("s.wav"), 44100, 2, stereo, 3, error)) << error;
    ASSERT_TRUE(writeWavFile(dir.file("m.wav"), 22050, 1, mono, 3, error)) << error;

    WavAudio audio;
    ASSERT_TRUE(readWavFile(dir.file("s.wav"), audio, error)) << error;
    EXPECT_EQ(audio.sampleRate, 44100);
    EXPECT_EQ(audio.samples, std::vector<int16_t>(stereo, stereo + 6));
    ASSERT_TRUE(readWavFile(dir.file("m.wav"), audio, error)) << error;
    EXPECT_EQ(audio.sampleRate, 22050);
    EXPECT_EQ(audio.fileChannels, 1);
    EXPECT_EQ(audio.samples, (std::vector<int16_t>{10, 10, -20, -20, 30, 30}));
}

// The byte-rate field cannot hold every rate a file may declare: the highest
// rates write the field's largest value and still read back whole.
TEST(WavTest, EncodingKeepsRatesBeyondTheByteRateField) {
    const int16_t stereo[] = {5, -5};
    // The byte rate is rate × channels × 2. 44100 × 4 = 176400, and 0x3FFFFFFF × 4 = 0xFFFFFFFC
    // still fits. 0x40000000 × 4 = 2^32 does not fit and is written as 0xFFFFFFFF, while mono
    // 0x7FFFFFFF × 2 = 0xFFFFFFFE fits.
    struct Case {
        int rate, channels;
        uint32_t byteRate;
    } cases[] = {
        {44100, 2, 176400},           {0x3FFFFFFF, 2, 0xFFFFFFFCu}, {0x40000000, 2, 0xFFFFFFFFu},
        {0x7FFFFFFF, 2, 0xFFFFFFFFu}, {0x7FFFFFFF, 1, 0xFFFFFFFEu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        std::vector<unsigned char> file = encodeWav(c.rate, c.channels, stereo, 1);
        ASSERT_GE(file.size(), 44u);
        // The byte rate starts at offset 28: 12 bytes of RIFF header, 8 of fmt chunk header, then
        // 2 + 2 + 4 for tag, channels and rate. The top byte is widened before the 24-bit shift so
        // it cannot reach an int's sign bit.
        uint32_t field = file[28] | file[29] << 8 | file[30] << 16 | uint32_t(file[31]) << 24;
        EXPECT_EQ(field, c.byteRate);
        WavAudio audio;
        std::string error;
        ASSERT_TRUE(parseWav(file.data(), file.size(), audio, error)) << error;
        EXPECT_EQ(audio.sampleRate, c.rate);
    }
}

// File errors start with the path and a colon. The cannot-open text has a variable tail, so only
// the prefix is compared.
TEST(WavTest, FileErrorsNameTheFile) {
    TempDir dir;
    WavAudio audio;
    std::string error;
    EXPECT_FALSE(readWavFile(dir.file("missing.wav"), audio, error));
    EXPECT_EQ(error.rfind(dir.file("missing.wav") + ": cannot open (", 0), 0u) << error;

    // Five text bytes open fine but are not RIFF, so the parse error gets the same path prefix.
    dir.write("text.wav", "hello");
    EXPECT_FALSE(readWavFile(dir.file("text.wav"), audio, error));
    EXPECT_EQ(error, dir.file("text.wav") + ": not a RIFF WAVE file");
}

} // namespace
