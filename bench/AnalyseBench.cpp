// Time per analysed block of 512 stereo pairs, beside the baseline it is held
// to: two bare 512-point complex transforms by KissFFT.
#include "sound/Analyse.h"

#include <benchmark/benchmark.h>
#include <kiss_fft.h>

#include <cmath>
#include <vector>

namespace {

// A few blocks of music-like stereo sound: two tones and a little noise.
std::vector<int16_t> testBlocks(int blocks) {
    // Each block is 1024 samples: 512 interleaved left/right pairs.
    std::vector<int16_t> s(blocks * 1024);
    unsigned seed = 12345;
    for (int i = 0; i < blocks * 512; ++i) {
        // A fixed-seed linear congruential step, so every run gets the same sound; bits 16 to 30
        // give 0..32767, scaled to -0.5..0.5.
        seed = seed * 1103515245u + 12345u;
        double noise = ((seed >> 16) & 0x7FFF) / 32768.0 - 0.5;
        double t = i / 44100.0;
        // Left holds a 110 Hz tone and right 2500 Hz at a 44100 Hz rate; 9000 plus at most 1000 of
        // noise stays inside int16.
        s[2 * i] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 110 * t) + 2000 * noise);
        s[2 * i + 1] = static_cast<int16_t>(7000 * std::sin(2 * M_PI * 2500 * t) + 2000 * noise);
    }
    return s;
}

void BM_AnalyseBlock(benchmark::State& state) {
    std::vector<float> data(SOUND_DATA_FLOATS);
    CAnalyse analyser(data.data(), SoundBandParams{{0, 160, 320}, {160, 320, 512}, {1, 1, 1}});
    const int blocks = 8;
    std::vector<int16_t> s = testBlocks(blocks);
    int b = 0;
    for (auto _ : state) {
        // Cycles through the eight blocks: iteration 11 uses block 3, which starts at sample 3072.
        analyser.analyse(&s[(b++ % blocks) * 1024]);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AnalyseBlock);

void BM_TwoKissFft512(benchmark::State& state) {
    kiss_fft_cfg cfg = kiss_fft_alloc(512, 0, nullptr, nullptr);
    const int blocks = 8;
    std::vector<int16_t> s = testBlocks(blocks);
    std::vector<kiss_fft_cpx> in(512 * blocks * 2), out(512);
    // Left samples fill the first 512*blocks entries and right ones the second half, each scaled
    // to about -1..1 as the real part.
    for (int i = 0; i < 512 * blocks; ++i) {
        in[i] = {s[2 * i] / 32768.0f, 0.0f};
        in[512 * blocks + i] = {s[2 * i + 1] / 32768.0f, 0.0f};
    }
    int b = 0;
    for (auto _ : state) {
        // Block 2, for example, reads left samples from entry 1024 and right ones from 5120.
        int at = (b++ % blocks) * 512;
        kiss_fft(cfg, &in[at], out.data());
        benchmark::DoNotOptimize(out.data());
        kiss_fft(cfg, &in[512 * blocks + at], out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    kiss_fft_free(cfg);
}
BENCHMARK(BM_TwoKissFft512);

} // namespace
