/*
 * Checks CAnalyse, which turns one block of 512 interleaved 16-bit stereo pairs into one float
 * array and keeps smoothing state from block to block. That array holds three band values, a
 * centre value, two waveforms and two spectra on a stretched frequency axis. ReferenceAnalyse
 * restates the whole analysis step by step, and the bit-for-bit test runs both over the same block
 * sequence. The other tests check single properties on synthetic blocks from noiseBlock and
 * toneBlock. Each analyser writes into a caller-owned array given at construction, so every test
 * sizes that array to SOUND_DATA_FLOATS.
 */
#include "sound/Analyse.h"

#include "core/Log.h"
#include "core/Settings.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// 1024 int16 values per block, with the left sample at each even index and the right sample at the
// following odd one.
typedef std::vector<int16_t> Block; // 512 interleaved pairs

const double kPi = 3.14159265358979323846;
const double kE = 2.71828182845904523536;

// The three brace groups are min, max and mul. A band takes the entries with min <= k < max, so
// band 0 covers entries 0..159, band 1 covers 160..319 and band 2 covers 320..511, each with gain
// 1.
const SoundBandParams kDefaultBands = {{0, 160, 320}, {160, 320, 512}, {1, 1, 1}};

// The analysis written out step by step, as plainly as it reads: the classic
// in-place FFT with its twiddle recurrence inside the stage loop, the axis
// computed per entry, every band sum a separate pass. The analyser must give
// the same bits.
class ReferenceAnalyse {
  public:
    // The window is (1 - cos) / 65536, a Hann shape with a sample scale folded in, so raw int16
    // values are multiplied by it directly. Only the three band words are zeroed here; the rest of
    // the output keeps what the caller put there.
    ReferenceAnalyse(float* out, const SoundBandParams& bands) : out_(out), bands_(bands) {
        for (int i = 0; i < 512; ++i)
            window_[i] = float((1.0 - std::cos(i * 2.0 * kPi / 512)) / 65536.0);
        out_[0] = out_[1] = out_[2] = 0.0f;
    }

    // Output layout by offset: words 0-2 are the bands, 3 is the centre, 4-515 the left waveform,
    // 516-1027 the right waveform, 1028-1539 the left spectrum and 1540-2051 the right spectrum.
    void analyse(const int16_t* p) {
        float wl[512], wr[512], ml[512], mr[512];
        for (int i = 0; i < 512; ++i) {
            // Waveforms are samples divided by 32768, so -32768 becomes exactly -1 before the
            // level scale below.
            out_[4 + i] = float(p[2 * i]) / 32768.0f;
            out_[516 + i] = float(p[2 * i + 1]) / 32768.0f;
            wl[i] = float(p[2 * i]) * window_[i];
            wr[i] = float(p[2 * i + 1]) * window_[i];
        }
        fft(wl, ml);
        fft(wr, mr);
        // Entry k maps to a fractional FFT bin position 206*(e^(e*k/512) - 1)/(e^e - 1). The code
        // interpolates between the two neighbouring magnitudes and multiplies by 4*d, so entry 0
        // is always 0. Example: k = 56 gives d of about 0.346 and a position of about 5.04, so it
        // reads mostly bin 5. At k = 511 the position is about 204.8, so index + 1 never passes
        // bin 205.
        for (int k = 0; k < 512; ++k) {
            double d = std::exp(kE * k / 512) - 1.0;
            float position = float(206.0 * d / (std::exp(kE) - 1.0));
            int index = int(position);
            float fraction = position - float(index);
            float gain = float(4.0 * d);
            out_[1028 + k] = ((1.0f - fraction) * ml[index] + fraction * ml[index + 1]) * gain;
            out_[1540 + k] = ((1.0f - fraction) * mr[index] + fraction * mr[index + 1]) * gain;
        }
        float total = 0.0f;
        for (int k = 0; k < 512; ++k) {
            // mean_ is updated before the scaling below, so it follows the unscaled spectra of
            // both channels added together.
            mean_[k] = 0.99f * mean_[k] + 0.0099999905f * (out_[1028 + k] + out_[1540 + k]);
            total += mean_[k];
        }
        float average = total / 512.0f;
        // With a quiet or silent history the average stays at the 0.025 floor and the scale at
        // 13.2. The floor also keeps the division finite on silence.
        if (average < 0.025f) average = 0.025f;
        float scale = 0.33f / average;
        for (int k = 1028; k < 2052; ++k)
            out_[k] *= scale;
        // Waveforms get one and a half times the spectrum scale.
        for (int k = 4; k < 1028; ++k)
            out_[k] *= scale * 1.5f;
        const SoundBandParams& bp = bands_;
        for (int b = 0; b < 3; ++b) {
            float sum = 0.0f;
            int n = 0;
            for (int k = 0; k < 512; ++k) {
                // Edges are compared as floats, so fractional edges select whole entries, and a
                // NaN edge makes both comparisons false and selects nothing.
                if (bp.min[b] <= float(k) && float(k) < bp.max[b]) {
                    sum += out_[1028 + k] + out_[1540 + k];
                    ++n;
                }
            }
            // When no entry is in range (n == 0), the fast value is kept as it was, not reset. The
            // slow value and the variance still move towards it.
            if (n > 0) fast_[b] = 0.75f * fast_[b] + 0.25f * sum / float(n);
            slow_[b] = 0.99f * slow_[b] + 0.0099999905f * fast_[b];
            float dev = fast_[b] - slow_[b];
            var_[b] = 0.95f * var_[b] + 0.050000012f * (dev * dev);
            // The variance floor of 0.01 keeps the divisor at least 0.1, so a small deviation
            // gives dev*mul*5 rather than a blow-up.
            if (var_[b] < 0.01f) var_[b] = 0.01f;
            out_[b] = dev * bp.mul[b] * 0.5f / std::sqrt(var_[b]);
        }
        // s2/s1 is the entry index averaged with weights k times the combined spectrum. The centre
        // is that average minus 300, times 0.002, and is 0 when s1 is zero.
        float s1 = 0.0f, s2 = 0.0f;
        for (int k = 0; k < 512; ++k)
            s1 += float(k) * (out_[1028 + k] + out_[1540 + k]);
        for (int k = 0; k < 512; ++k)
            s2 += float(k * k) * (out_[1028 + k] + out_[1540 + k]);
        out_[3] = s1 != 0.0f ? (s2 / s1 - 300.0f) * 0.002f : 0.0f;
    }

  private:
    // Radix-2 transform of 512 real samples. Each sample is loaded at its 9-bit bit-reversed
    // index, so i = 1 goes to r = 256. Butterflies then run in stages of span mmax, and the
    // twiddle is rotated once per m by w += w*(wpr + i*wpi), where wpr = cos(theta) - 1 and wpi =
    // sin(theta). Twiddles stay in double and are rounded to float at each use, and magnitudes are
    // divided by 64.
    static void fft(const float* in, float* magnitude) {
        float data[1024];
        for (int i = 0; i < 512; ++i) {
            int r = 0;
            for (int b = 0; b < 9; ++b)
                if (i & (1 << b)) r |= 1 << (8 - b);
            data[2 * r] = in[i];
            data[2 * r + 1] = 0.0f;
        }
        for (int mmax = 2; mmax <= 512; mmax *= 2) {
            double theta = 2.0 * kPi / mmax;
            double wtemp = std::sin(0.5 * theta);
            double wpr = -2.0 * wtemp * wtemp, wpi = std::sin(theta);
            double wr = 1.0, wi = 0.0;
            for (int m = 0; m < mmax / 2; ++m) {
                for (int i = m; i < 512; i += mmax) {
                    int j = i + mmax / 2;
                    float tr = float(wr) * data[2 * j] - float(wi) * data[2 * j + 1];
                    float ti = float(wr) * data[2 * j + 1] + float(wi) * data[2 * j];
                    data[2 * j] = data[2 * i] - tr;
                    data[2 * j + 1] = data[2 * i + 1] - ti;
                    data[2 * i] += tr;
                    data[2 * i + 1] += ti;
                }
                wtemp = wr;
                wr = wtemp * wpr - wi * wpi + wr;
                wi = wi * wpr + wtemp * wpi + wi;
            }
        }
        for (int k = 0; k < 512; ++k)
            magnitude[k] = std::sqrt(data[2 * k] * data[2 * k] + data[2 * k + 1] * data[2 * k + 1]) / 64.0f;
    }

    float* out_;
    // The band parameters are held by value, so later changes to the caller's struct do not reach
    // the reference.
    const SoundBandParams bands_;
    float window_[512];
    // Smoothing state starts at zero, so the first blocks are pulled towards silence.
    float mean_[512] = {};
    float fast_[3] = {}, slow_[3] = {}, var_[3] = {};
};

// Shared by every noise call, so a noise block depends on everything drawn earlier in the run,
// including by other tests.
unsigned g_seed = 1;
// A linear congruential step. The value drops the lowest eight bits and folds the rest into
// -amplitude..amplitude, which is 2*amplitude + 1 values.
int16_t noise(int amplitude) {
    g_seed = g_seed * 1103515245u + 12345u;
    return int16_t(int((g_seed >> 8) % (2u * amplitude + 1)) - amplitude);
}

// Both channels get independent draws.
Block noiseBlock(int amplitude) {
    Block b(1024);
    for (int16_t& s : b)
        s = noise(amplitude);
    return b;
}

// A tone exactly on FFT bin `bin`, in both channels (or the left only).
Block toneBlock(int bin, double amplitude, bool rightToo = true) {
    Block b(1024);
    for (int i = 0; i < 512; ++i) {
        int16_t s = int16_t(std::lround(amplitude * std::sin(2 * kPi * bin * i / 512.0)));
        b[2 * i] = s;
        b[2 * i + 1] = rightToo ? s : 0;
    }
    return b;
}

class AnalyseTest : public ::testing::Test {
  protected:
    SoundBandParams bands = kDefaultBands;

    // Filled with 7 so tests can tell the words the analyser wrote from the words it left alone.
    std::vector<float> data = std::vector<float>(SOUND_DATA_FLOATS, 7.0f);
    const float* specLeft() const { return &data[SOUND_SPEC_LEFT]; }
    const float* specRight() const { return &data[SOUND_SPEC_RIGHT]; }
};

TEST_F(AnalyseTest, ConstructionClearsOnlyTheBandValues) {
    CAnalyse a(data.data(), bands);
    EXPECT_EQ(a.output(), data.data());
    for (int i = 0; i < SOUND_DATA_FLOATS; ++i) {
        SCOPED_TRACE(i);
        // Only words 0-2 are written at construction; every other word must still hold 7.
        EXPECT_EQ(data[i], i < 3 ? 0.0f : 7.0f);
    }
}

TEST_F(AnalyseTest, SilenceOnAFreshAnalyserGivesZeros) {
    CAnalyse a(data.data(), bands);
    Block silence(1024, 0);
    for (int n = 0; n < 3; ++n) {
        a.analyse(silence.data());
        for (int i = 0; i < SOUND_DATA_FLOATS; ++i) {
            SCOPED_TRACE(i);
            // The centre of silence is defined as the neutral value.
            EXPECT_EQ(data[i], i == SOUND_CENTRE ? CAnalyse::SILENT_CENTRE : 0.0f);
        }
    }
    // Pins the neutral centre to 0, the value the s1 == 0 branch of the centre formula gives.
    EXPECT_EQ(CAnalyse::SILENT_CENTRE, 0.0f);
}

TEST_F(AnalyseTest, QuietSoundIsScaledWithTheLevelFloor) {
    // One quiet click on a fresh analyser keeps the average level under 0.025,
    // so the scale is 0.33 / 0.025 = 13.2 and the waveform gets 19.8.
    CAnalyse a(data.data(), bands);
    Block b(1024, 0);
    // Only left sample 10 and right sample 11 are set. The right one is the most negative int16,
    // which becomes exactly -1 before scaling.
    b[2 * 10] = 1000;
    b[2 * 11 + 1] = -32768;
    a.analyse(b.data());
    const float waveScale = (0.33f / 0.025f) * 1.5f;
    // The expected word is sample/32768 times 13.2*1.5, computed in float, so equality holds
    // exactly.
    EXPECT_EQ(data[SOUND_WAVE_LEFT + 10], (1000 / 32768.0f) * waveScale);
    EXPECT_EQ(data[SOUND_WAVE_RIGHT + 11], -1.0f * waveScale);
    EXPECT_GT(-data[SOUND_WAVE_RIGHT + 11], 19.0f); // waveforms may leave [-1, 1]
    EXPECT_EQ(data[SOUND_WAVE_LEFT + 11], 0.0f);
}

TEST_F(AnalyseTest, ToneLandsInItsSpectrumEntryAndBand) {
    struct Case {
        int bin;
        int entry; // the axis entry whose position is closest to the bin
        int band;
    } cases[] = {{5, 56, 0}, {20, 163, 1}, {60, 308, 1}, {100, 389, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bin);
        CAnalyse a(data.data(), bands);
        Block silence(1024, 0);
        // Twenty silent blocks come first, so the tone is an onset against a quiet history and its
        // band deviates strongly.
        for (int n = 0; n < 20; ++n)
            a.analyse(silence.data());
        a.analyse(toneBlock(c.bin, 8000).data());

        const float* left = specLeft();
        int peak = int(std::max_element(left, left + 512) - left);
        // One entry of slack allows the interpolation to put the peak next to the nearest entry.
        EXPECT_NEAR(peak, c.entry, 1);
        // The tone's band holds the most of the spectrum, and its onset stands out.
        double sums[3] = {0, 0, 0};
        const SoundBandParams& p = a.bands();
        for (int b = 0; b < 3; ++b)
            for (int k = 0; k < 512; ++k)
                if (p.min[b] <= k && k < p.max[b]) sums[b] += left[k] + specRight()[k];
        EXPECT_EQ(std::max_element(sums, sums + 3) - sums, c.band);
        EXPECT_GT(data[SOUND_BAND_A + c.band], 1.0f);
        for (int b = 0; b < 3; ++b) {
            // Only bands carrying under 1% of the winning band's sum are required to stay near
            // zero.
            if (sums[b] < 0.01 * sums[c.band]) {
                EXPECT_LT(data[SOUND_BAND_A + b], 0.1f) << b;
            }
        }
    }
}

TEST_F(AnalyseTest, CentreRisesWithPitch) {
    // Each bin gets a fresh analyser and a single block, so the centre reflects only that tone.
    float previous = -1e9f;
    for (int bin : {3, 10, 30, 90, 180}) {
        SCOPED_TRACE(bin);
        CAnalyse a(data.data(), bands);
        a.analyse(toneBlock(bin, 8000).data());
        EXPECT_GT(data[SOUND_CENTRE], previous);
        previous = data[SOUND_CENTRE];
    }
}

TEST_F(AnalyseTest, EqualChannelsGiveEqualSpectraAndWaveforms) {
    CAnalyse a(data.data(), bands);
    for (int n = 0; n < 5; ++n) {
        Block b = noiseBlock(20000);
        // The right channel is copied from the left, so any difference between the channel outputs
        // can only come from the analyser.
        for (int i = 0; i < 512; ++i)
            b[2 * i + 1] = b[2 * i];
        a.analyse(b.data());
        // memcmp demands identical bits, not just near equality.
        EXPECT_EQ(0, std::memcmp(specLeft(), specRight(), 512 * sizeof(float)));
        EXPECT_EQ(0, std::memcmp(&data[SOUND_WAVE_LEFT], &data[SOUND_WAVE_RIGHT], 512 * sizeof(float)));
        // Guards against passing only because both spectra are empty.
        EXPECT_GT(*std::max_element(specLeft(), specLeft() + 512), 0.0f);
    }
}

TEST_F(AnalyseTest, SilentRightChannelHalvesTheBandSums) {
    // Quiet enough that the level stays at its floor in both runs, so the left
    // spectra match and the band values (linear in the band sums on a first
    // block) halve.
    Block both = noiseBlock(300);
    for (int i = 0; i < 512; ++i)
        both[2 * i + 1] = both[2 * i];
    Block leftOnly = both;
    for (int i = 0; i < 512; ++i)
        leftOnly[2 * i + 1] = 0;

    std::vector<float> other(SOUND_DATA_FLOATS);
    // Both analysers start fresh with the same bands. On a first block, fast, slow and dev are all
    // proportional to the band sum, and a small dev leaves the variance at its floor, so the band
    // value is linear in the sum.
    CAnalyse a(data.data(), bands), b(other.data(), bands);
    a.analyse(both.data());
    b.analyse(leftOnly.data());
    for (int k = 0; k < 512; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(other[SOUND_SPEC_RIGHT + k], 0.0f);
        EXPECT_EQ(other[SOUND_WAVE_RIGHT + k], 0.0f);
        EXPECT_EQ(other[SOUND_SPEC_LEFT + k], data[SOUND_SPEC_LEFT + k]);
    }
    for (int band = 0; band < 3; ++band) {
        SCOPED_TRACE(band);
        ASSERT_GT(data[band], 0.0f);
        // A relative tolerance rather than equality, since the two band sums round differently.
        EXPECT_NEAR(other[band] / data[band], 0.5f, 1e-5f);
    }
}

TEST_F(AnalyseTest, EmptyBandKeepsItsFastValueAndDecays) {
    CAnalyse a(data.data(), bands);
    for (int n = 0; n < 30; ++n)
        a.analyse(toneBlock(5, 2000 + 300 * n).data());
    ASSERT_GT(data[SOUND_BAND_A], 0.1f);

    struct Case {
        float min, max;
    } empties[] = {{160, 0}, {50, 50}, {600, 700}};
    for (const Case& c : empties) {
        SCOPED_TRACE(c.min);
        std::vector<float> copy(SOUND_DATA_FLOATS);
        CAnalyse fresh(copy.data(), bands);
        // bands() gives writable access, so the change applies from the next analyse call.
        fresh.bands().min[0] = c.min;
        fresh.bands().max[0] = c.max;
        // A fresh analyser never moves an empty band.
        for (int n = 0; n < 5; ++n)
            fresh.analyse(noiseBlock(20000).data());
        // On fresh state, fast, slow and dev all stay 0, so the output stays 0.
        EXPECT_EQ(copy[SOUND_BAND_A], 0.0f);
    }

    // The warmed-up analyser: the band's fast value freezes, the slow value
    // catches up, and the band value falls away towards 0 whatever is played
    // (slowly: while the deviation is large its variance keeps pace with it).
    a.bands().min[0] = 160;
    a.bands().max[0] = 0;
    std::vector<float> values;
    for (int n = 0; n < 3000; ++n) {
        // Very loud and near-silent blocks alternate. Since the empty band sums nothing, only the
        // frozen fast value and the slow and variance updates decide its value.
        a.analyse(noiseBlock(n % 2 ? 30000 : 10).data());
        values.push_back(data[SOUND_BAND_A]);
    }
    EXPECT_GT(values[0], 0.1f) << "decaying, not reset";
    for (size_t n = 1; n < values.size(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_GT(values[n], 0.0f);
        ASSERT_LE(values[n], values[n - 1] + 1e-6f) << "the loud and quiet blocks leave it alone";
    }
    EXPECT_LT(values[1500], 0.5f * values[0]);
    EXPECT_LT(values.back(), 1e-3f);
}

TEST_F(AnalyseTest, NonFiniteGainGivesZeroNotNaN) {
    CAnalyse a(data.data(), bands);
    // Bands A and B get a NaN and an infinite gain; band C keeps gain 1 as a control.
    a.bands().mul[0] = NAN;
    a.bands().mul[1] = INFINITY;
    for (int n = 0; n < 3; ++n) {
        a.analyse(noiseBlock(20000).data());
        EXPECT_EQ(data[SOUND_BAND_A], 0.0f);
        EXPECT_EQ(data[SOUND_BAND_B], 0.0f);
        EXPECT_NE(data[SOUND_BAND_C], 0.0f);
        EXPECT_TRUE(std::isfinite(data[SOUND_CENTRE]));
    }
}

// The analyser against the plain step-by-step analysis, bit for bit, over runs
// of varied blocks and band settings (the state carries from block to block).
TEST_F(AnalyseTest, MatchesThePlainAnalysisBitForBit) {
    struct Case {
        const char* name;
        SoundBandParams bands;
    } cases[] = {
        {"defaults", {{0, 160, 320}, {160, 320, 512}, {1, 1, 1}}},
        {"fractional and overlapping", {{0.5f, 10.25f, 100}, {3.9f, 400.5f, 511.5f}, {2.5f, 0.3f, -1}}},
        {"outside the spectrum", {{-50, 511, 1000}, {-1, 512, 2000}, {1, 1, 1}}},
        {"empty bands", {{10, 100, 600}, {10, 5, 700}, {1, 1, 1}}},
        {"not-a-number and infinite edges", {{NAN, 10, -INFINITY}, {100, NAN, 50.5f}, {1, 1, 1}}},
        {"edges at either end", {{200, 510.5f, -0.5f}, {INFINITY, 511.5f, 0.25f}, {1, 1, 1}}},
    };
    // The sequence is silence, noise at four levels, a stereo tone, a left-only tone at bin 200, a
    // block of all -32768, full-scale alternation, and silence again so the state can be seen
    // settling.
    std::vector<Block> blocks;
    blocks.push_back(Block(1024, 0));
    for (int amplitude : {1, 100, 5000, 32767})
        blocks.push_back(noiseBlock(amplitude));
    blocks.push_back(toneBlock(20, 12000));
    blocks.push_back(toneBlock(200, 30000, false));
    blocks.push_back(Block(1024, -32768));
    Block alternating(1024);
    for (int i = 0; i < 1024; ++i)
        alternating[i] = (i / 2) % 2 ? 32767 : -32768;
    blocks.push_back(alternating);
    blocks.push_back(Block(1024, 0));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> expected(SOUND_DATA_FLOATS);
        CAnalyse a(data.data(), c.bands);
        ReferenceAnalyse reference(expected.data(), c.bands);
        // Three passes over the same blocks, so the compared state has been carried through many
        // blocks.
        for (int round = 0; round < 3; ++round) {
            for (size_t n = 0; n < blocks.size(); ++n) {
                SCOPED_TRACE(n);
                a.analyse(blocks[n].data());
                reference.analyse(blocks[n].data());
                for (int i = 0; i < SOUND_DATA_FLOATS; ++i) {
                    // Demands equal bits, except that +0 and -0 count as equal. Only the first
                    // differing word in each block is reported.
                    if (std::memcmp(&data[i], &expected[i], sizeof(float)) != 0 &&
                        !(data[i] == 0.0f && expected[i] == 0.0f)) {
                        ADD_FAILURE() << "word " << i << ": " << data[i] << " instead of " << expected[i];
                        break;
                    }
                }
            }
        }
    }
}

// 32-bit Windows heaps promise only 8-byte alignment: the analyser must not
// rely on more, and the samples may start at any 16-bit word.
TEST_F(AnalyseTest, WorksAtAnEightByteAlignedAddress) {
    // The storage is aligned to 16 bytes, so storage + 8 is an address that is 8 mod 16.
    alignas(16) static unsigned char storage[sizeof(CAnalyse) + 16];
    std::vector<float> expected(SOUND_DATA_FLOATS);
    // Built with placement new, which is why the destructor is called explicitly at the end
    // instead of delete.
    CAnalyse* shifted = new (storage + 8) CAnalyse(data.data(), bands);
    CAnalyse plain(expected.data(), bands);
    for (int n = 0; n < 3; ++n) {
        Block b = noiseBlock(15000);
        Block oddPlace(1025);
        // The block is copied one int16 in, so the pointer passed is 2 bytes past the vector's
        // start.
        std::copy(b.begin(), b.end(), oddPlace.begin() + 1);
        shifted->analyse(oddPlace.data() + 1);
        plain.analyse(b.data());
        // The whole output is compared bitwise with an analyser at an ordinary address.
        EXPECT_EQ(0, std::memcmp(data.data(), expected.data(), data.size() * sizeof(float)));
    }
    shifted->~CAnalyse();
}

// The engine hands every store of its preferences to the analyser: the nine
// band keys set the band parameters, whether stored or loaded from a file.
TEST(AnalyseSettings, BandKeysDriveTheAnalyserOnStoreAndLoad) {
    std::vector<float> data(SOUND_DATA_FLOATS);
    CAnalyse a(data.data());
    CSettings s;
    // Every store in s now calls CAnalyse::settingStored with &a as its context.
    s.setStoreListener(CAnalyse::settingStored, &a);
    TempDir dir;
    // Each line holds a key, a tab, a value and a tab.
    dir.write("prefs.txt", "sound/soundb_max\t300\t\nsound/sounda_mul\t1.5\t\n");
    ASSERT_EQ(s.load(dir.file("prefs.txt").c_str()), 0);
    EXPECT_EQ(a.bands().max[1], 300.0f);
    EXPECT_EQ(a.bands().mul[0], 1.5f);
    s.SET("sound/soundc_min", "320");
    s.setFloat("sound/soundc_mul", 2.0f);
    EXPECT_EQ(a.bands().min[2], 320.0f);
    EXPECT_EQ(a.bands().mul[2], 2.0f);
    // An unrelated key and a key that differs only in case both leave band A's min at 0.
    s.SET("sound/other", "9");
    s.SET("Sound/SoundA_Min", "9"); // keys are case-sensitive
    EXPECT_EQ(a.bands().min[0], 0.0f);

    // What the preferences hold when the analyser is made: a fresh file's values.
    CSettings fresh;
    // Stores each band key's first-start value, as a new preferences file would.
    for (const SoundBandKey& k : kSoundBandKeys)
        fresh.SET(k.key, k.firstStart);
    CAnalyse b(data.data());
    b.readSettings(fresh);
    // A byte comparison, so the first-start values must produce exactly kDefaultBands.
    EXPECT_EQ(0, std::memcmp(&b.bands(), &kDefaultBands, sizeof kDefaultBands));
}

// The transform itself against a direct evaluation of the transform sum.
TEST_F(AnalyseTest, SpectrumMatchesTheDirectTransform) {
    CAnalyse a(data.data(), bands);
    Block b = noiseBlock(20000);
    a.analyse(b.data());
    // Magnitudes |X[k]| / 64 of the Hann-windowed block, by the definition.
    std::vector<double> magnitude(206);
    for (int k = 0; k < 206; ++k) {
        double re = 0, im = 0;
        for (int i = 0; i < 512; ++i) {
            // The same window as the reference, applied in double.
            double w = b[2 * i] * (1.0 - std::cos(i * 2.0 * kPi / 512)) / 65536.0;
            re += w * std::cos(2 * kPi * k * i / 512);
            im += w * std::sin(2 * kPi * k * i / 512);
        }
        magnitude[k] = std::sqrt(re * re + im * im) / 64.0;
    }
    // Undo the level scale through the waveform, whose scale is known: sample 0
    // of the noise is w * 32768 / (scale * 1.5).
    int i0 = 0;
    // Looks for the first nonzero left sample, since a zero sample cannot reveal the scale.
    while (b[2 * i0] == 0)
        ++i0;
    double scale = data[SOUND_WAVE_LEFT + i0] / (b[2 * i0] / 32768.0) / 1.5;
    // Starts at k = 1 because entry 0 is multiplied by d = 0.
    for (int k = 1; k < 512; ++k) {
        double d = std::exp(kE * k / 512) - 1.0;
        double position = 206.0 * d / (std::exp(kE) - 1.0);
        int index = int(position);
        double f = position - index;
        double expected = ((1 - f) * magnitude[index] + f * magnitude[index + 1]) * 4 * d * scale;
        SCOPED_TRACE(k);
        // The relative-plus-absolute tolerance covers the float rounding in the analyser's
        // transform against this double evaluation.
        EXPECT_NEAR(specLeft()[k], expected, 1e-4 * (1 + expected));
    }
}

} // namespace
