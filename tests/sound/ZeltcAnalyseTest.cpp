// The output contract of "zeltc analyse", checked by running the built zeltc
// on WAV files written here and comparing its lines with an analyser driven
// directly with the default band parameters.
#include "sound/Analyse.h"
#include "tests/support/TempDir.h"
#include "tools/wav/Wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

// Result of one zeltc run: status is the exit code, or -1 when the command could not be started or
// did not exit normally.
struct ZeltcRun {
    int status;
    std::string out; // stdout and stderr together
};

// Runs the built zeltc through the shell with stderr redirected into stdout, reads the pipe to end
// of file and only then closes it, so the status is collected after all output is in. ZELTC_EXE is
// pasted beside string literals, so it must expand to a string literal.
ZeltcRun zeltc(const std::string& args) {
#ifdef _WIN32
    // cmd.exe drops the outer pair of quotes.
    std::string command = "\"\"" ZELTC_EXE "\" " + args + " 2>&1\"";
    // Binary mode passes any "\r\n" the program prints into out unchanged.
    FILE* p = _popen(command.c_str(), "rb");
#else
    // Single quotes keep a path with spaces as one word for /bin/sh.
    std::string command = "'" ZELTC_EXE "' " + args + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
#endif
    ZeltcRun r{-1, ""};
    if (!p) return r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        r.out.append(buffer, n);
#ifdef _WIN32
    r.status = _pclose(p);
#else
    int s = pclose(p);
    // A run ended by a signal reports -1 rather than a code.
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
#endif
    return r;
}

// Wraps a path in double quotes so a temporary path with spaces stays one argument; quotes inside
// the path are not escaped.
std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// What zeltc must print for these interleaved stereo samples.
std::string expectedLines(const std::vector<int16_t>& samples, bool full) {
    // The analyser writes each block's results into this buffer, which it holds by pointer, so
    // data is read after every analyse call.
    std::vector<float> data(SOUND_DATA_FLOATS);
    CAnalyse a(data.data(), SoundBandParams{{0, 160, 320}, {160, 320, 512}, {1, 1, 1}});
    std::string out;
    size_t frames = samples.size() / 2;
    // Blocks step by 512 frames and hold 1024 interleaved values, i.e. 512 stereo frames, so they
    // do not overlap. For 5000 frames the starts are 0, 512, ..., 4608: ten lines, the last block
    // holding 392 frames and zeros after them. An odd trailing sample is not counted as a frame,
    // and no samples give an empty string.
    for (size_t start = 0, n = 0; start < frames; start += 512, ++n) {
        std::vector<int16_t> block(1024, 0);
        // Copies up to the end of the samples; the rest of the block stays zero, the padding zeltc
        // is expected to apply as well.
        for (size_t i = 0; i < 1024 && 2 * start + i < samples.size(); ++i)
            block[i] = samples[2 * start + i];
        a.analyse(block.data());
        out += std::to_string(n);
        char word[32];
        for (int i = 0; i < (full ? SOUND_DATA_FLOATS : 4); ++i) {
            // %.9g prints enough digits to recover any float, so matching text means matching
            // values.
            std::snprintf(word, sizeof word, " %.9g", double(data[i]));
            out += word;
        }
        out += "\n";
    }
    return out;
}

// Builds repeatable test audio: the left channel is a sine whose amplitude switches between 2400
// and 12000 every 2048 frames, plus noise between -1000 and 1000 from a linear congruential
// generator seeded with 7; the right channel is a plain sine. The peak, 13000, stays inside
// int16_t.
std::vector<int16_t> music(size_t frames) {
    std::vector<int16_t> s(2 * frames);
    unsigned seed = 7;
    for (size_t i = 0; i < frames; ++i) {
        seed = seed * 1103515245u + 12345u;
        double beat = (i / 2048) % 2 ? 1.0 : 0.2;
        s[2 * i] = int16_t(beat * 12000 * std::sin(i * 0.05) + int((seed >> 16) % 2001) - 1000);
        s[2 * i + 1] = int16_t(6000 * std::sin(i * 0.4));
    }
    return s;
}

TEST(ZeltcAnalyseTest, PrintsOneLinePerBlock) {
    TempDir dir;
    struct Case {
        const char* name;
        size_t frames;
        int lines;
        bool full;
    } cases[] = {
        {"partial last block padded", 5000, 10, false},
        {"whole blocks only", 2048, 4, false},
        {"shorter than a block", 100, 1, false},
        {"no samples", 0, 0, false},
        {"every word", 1300, 3, true},
    };
    // Each case rewrites the same m.wav. The line counts follow from 512-frame blocks: 2048 frames
    // give exactly 4, 100 frames one padded block, 1300 frames the starts 0, 512 and 1024.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> s = music(c.frames);
        std::string error;
        ASSERT_TRUE(writeWavFile(dir.file("m.wav"), 44100, 2, s.data(), c.frames, error)) << error;
        ZeltcRun r = zeltc("analyse " + quoted(dir.file("m.wav")) + (c.full ? " --full" : ""));
        EXPECT_EQ(r.status, 0) << r.out;
        std::string expected = expectedLines(s, c.full);
        EXPECT_EQ(r.out, expected);
        int lines = 0;
        for (char ch : r.out)
            lines += ch == '\n';
        // Counting newlines on their own pins the block count even if expectedLines itself goes
        // wrong.
        EXPECT_EQ(lines, c.lines);
    }
}

// The mono file must analyse exactly like a stereo file with each sample in both channels; the
// expected lines never see the sample rate, so the output must not depend on it.
TEST(ZeltcAnalyseTest, ReadsMonoAndEightBitFiles) {
    TempDir dir;
    // Mono: both channels carry the same samples.
    std::vector<int16_t> mono(1500), stereo(3000);
    for (size_t i = 0; i < mono.size(); ++i) {
        mono[i] = int16_t(9000 * std::sin(i * 0.11));
        stereo[2 * i] = stereo[2 * i + 1] = mono[i];
    }
    std::string error;
    ASSERT_TRUE(writeWavFile(dir.file("mono.wav"), 8000, 1, mono.data(), mono.size(), error)) << error;
    ZeltcRun r = zeltc("analyse " + quoted(dir.file("mono.wav")) + " --full");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, expectedLines(stereo, true));

    // 8-bit: widened to 16 bits.
    std::vector<unsigned char> bytes = encodeWav(11025, 1, mono.data(), 0);
    std::vector<int16_t> widened;
    bytes[22] = 1; // one channel
    bytes[32] = 1; // block alignment
    bytes[34] = 8; // bits
    for (int i = 0; i < 700; ++i) {
        // 8-bit WAV samples are unsigned around 128; widening subtracts 128 and scales by 256,
        // e.g. 228 becomes 25600, and each value goes into both channels.
        unsigned char b = static_cast<unsigned char>(128 + 100 * std::sin(i * 0.2));
        bytes.push_back(b);
        widened.push_back(int16_t((b - 128) * 256));
        widened.push_back(widened.back());
    }
    // 700 is 0x02BC, so only the two low bytes of the 32-bit data size are set; the high bytes are
    // still zero from the empty header.
    bytes[40] = 700 & 0xFF;
    bytes[41] = 700 >> 8;
    FILE* f = std::fopen(dir.file("eight.wav").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    r = zeltc("analyse " + quoted(dir.file("eight.wav")));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, expectedLines(widened, false));
}

// Usage errors exit with 2 and file errors with 1, with the exact message text expected on the
// merged output.
TEST(ZeltcAnalyseTest, RefusesBadInput) {
    TempDir dir;
    dir.write("text.wav", "not a wave file");
    struct Case {
        std::string args;
        int status;
        std::string output;
    } cases[] = {
        {"analyse", 2, "usage: zeltc analyse FILE.wav [--full]\n"},
        {"analyse " + quoted(dir.file("text.wav")), 1,
         "zeltc analyse: " + dir.file("text.wav") + ": not a RIFF WAVE file\n"},
        {"analyse " + quoted(dir.file("text.wav")) + " --loud", 2,
         "zeltc analyse: unexpected argument '--loud'\nusage: zeltc analyse FILE.wav [--full]\n"},
        {"analyse a.wav b.wav", 2,
         "zeltc analyse: unexpected argument 'b.wav'\nusage: zeltc analyse FILE.wav [--full]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ZeltcRun r = zeltc(c.args);
        EXPECT_EQ(r.status, c.status);
        std::string out = r.out;
        // Each "\r\n" loses its "\r", so output in text mode on Windows compares equal to the "\n"
        // texts.
        for (size_t p; (p = out.find("\r\n")) != std::string::npos;)
            out.erase(p, 1);
        EXPECT_EQ(out, c.output);
    }
    ZeltcRun r = zeltc("analyse " + quoted(dir.file("missing.wav")));
    EXPECT_EQ(r.status, 1);
    // Only the prefix is checked, since the reason in parentheses comes from the system; rfind at
    // position 0 is a prefix test.
    EXPECT_EQ(r.out.rfind("zeltc analyse: " + dir.file("missing.wav") + ": cannot open (", 0), 0u) << r.out;
}

} // namespace
