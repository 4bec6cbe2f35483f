#include "sound/Analyse.h"

#include "core/Settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const double kPi = 3.14159265358979323846;
const double kE = 2.71828182845904523536;

// The smoothing weights as single-precision constants: the complements of
// 0.99 and 0.95 as they come out in float, slightly off 0.01 and 0.05.
const float kMeanKeep = 0.99f;
const float kMeanTake = 0.0099999905f;
const float kFastKeep = 0.75f;
const float kFastTake = 0.25f;
const float kVarKeep = 0.95f;
const float kVarTake = 0.050000012f;
const float kVarFloor = 0.01f;
const float kLevelFloor = 0.025f;
const float kLevel = 0.33f;

// Four floats at a time, at any address: the object may come from a heap that
// only promises 8-byte alignment (32-bit Windows). Arithmetic on them is lane by
// lane, each lane the same single-precision operation as the scalar code.
typedef float v4 __attribute__((vector_size(16), aligned(4), may_alias));
typedef int32_t vi4 __attribute__((vector_size(16)));
typedef uint32_t vu4 __attribute__((vector_size(16)));

inline v4 load(const float* p) { return *reinterpret_cast<const v4*>(p); }
inline void store(float* p, v4 v) { *reinterpret_cast<v4*>(p) = v; }
inline v4 splat(float x) { return v4{x, x, x, x}; }

inline v4 sqrt4(v4 x) {
#if defined(__SSE2__)
    return reinterpret_cast<v4>(_mm_sqrt_ps(reinterpret_cast<__m128>(x)));
#else
    return v4{std::sqrt(x[0]), std::sqrt(x[1]), std::sqrt(x[2]), std::sqrt(x[3])};
#endif
}

// Rows a, b, c, d become the columns.
inline void transpose(v4& a, v4& b, v4& c, v4& d) {
    v4 ab01 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    v4 ab23 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    v4 cd01 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    v4 cd23 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab01, cd01, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab01, cd01, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab23, cd23, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab23, cd23, 2, 3, 6, 7);
}

// The butterfly of a stage: b is turned by the twiddle (wr, wi) and the pair
// becomes a + t, a - t.
inline void butterfly(v4& ar, v4& ai, v4& br, v4& bi, v4 wr, v4 wi) {
    v4 tr = wr * br - wi * bi;
    v4 ti = wr * bi + wi * br;
    br = ar - tr;
    bi = ai - ti;
    ar = ar + tr;
    ai = ai + ti;
}

// The first index k in [0, 512] with !(k < x): 0 for x <= 0 or NaN, 512 when
// x lies past the last entry.
int firstNotBelow(float x) {
    if (!(x > 0.0f)) return 0;
    if (x > 511.0f) return 512;
    return static_cast<int>(std::ceil(x));
}

} // namespace

CAnalyse::CAnalyse(float* output, const SoundBandParams& bands) : output_(output), bands_(bands) {
    for (int i = 0; i < PAIRS; ++i) {
        // The Hann window divided by 65536: a 16-bit sample times it is the
        // normalised sample times the window.
        window_[i] = static_cast<float>((1.0 - std::cos(i * 2.0 * kPi / PAIRS)) / 65536.0);
        binMean_[i] = 0.0f;
    }
    // Twiddle factors of each stage (block size 2h), produced by the rotation
    // recurrence from (1, 0) stepped with sin(theta/2) and sin(theta), theta =
    // 2 pi / 2h, in double precision. Kept once: every transform uses the same values.
    twiddleRe_[0] = twiddleIm_[0] = 0.0f; // unused slot
    for (int h = 1; h < PAIRS; h <<= 1) {
        double theta = 2.0 * kPi / (2 * h);
        double half = std::sin(0.5 * theta);
        double stepRe = -2.0 * half * half;
        double stepIm = std::sin(theta);
        double wr = 1.0, wi = 0.0;
        for (int m = 0; m < h; ++m) {
            twiddleRe_[h + m] = static_cast<float>(wr);
            twiddleIm_[h + m] = static_cast<float>(wi);
            double t = wr;
            wr = t * stepRe - wi * stepIm + wr;
            wi = wi * stepRe + t * stepIm + wi;
        }
    }
    // The exponential frequency axis: entry k reads FFT bins 0..205 at
    // position 206 d / (e^e - 1), d = e^(e k / 512) - 1, with gain 4 d.
    const double span = std::exp(kE) - 1.0;
    for (int k = 0; k < PAIRS; ++k) {
        double d = std::exp(kE * k / PAIRS) - 1.0;
        float position = static_cast<float>(206.0 * d / span);
        int index = static_cast<int>(position);
        axisIndex_[k] = index;
        axisFraction_[k] = position - static_cast<float>(index);
        axisOneMinus_[k] = 1.0f - axisFraction_[k];
        axisGain_[k] = static_cast<float>(4.0 * d);
    }
    for (int b = 0; b < 3; ++b)
        bandVariance_[b] = bandFast_[b] = bandSlow_[b] = 0.0f;
    output_[SOUND_BAND_A] = output_[SOUND_BAND_B] = output_[SOUND_BAND_C] = 0.0f;
}

void CAnalyse::takeSetting(const char* key, const char* value) {
    for (const SoundBandKey& k : kSoundBandKeys) {
        if (std::strcmp(key, k.key) != 0) continue;
        float* part = k.part == SOUND_BAND_MIN   ? bands_.min
                      : k.part == SOUND_BAND_MAX ? bands_.max
                                                 : bands_.mul;
        part[k.band] = static_cast<float>(std::atof(value));
        return;
    }
}

void CAnalyse::readSettings(const CSettings& settings) {
    for (const SoundBandKey& k : kSoundBandKeys)
        if (const char* value = settings.getString(k.key, nullptr)) takeSetting(k.key, value);
}

// The waveforms (before the level scale) and the 512-point transform of each
// channel's windowed block: an in-place radix-2 decimation-in-time FFT over the
// bit-reversed samples, leaving magnitude_[2 k + c] = |X[k]| / 64 for the bins
// k < 256 of channel c (the axis reads bins 0..206).
//
// Every value goes through the same single-precision operations as in the
// plain stage-by-stage transform; only the order in which independent
// butterflies run differs. The work goes in four passes over the data, each
// doing the butterflies of several stages in registers, four at a time:
//  - the first three stages, straight from the samples: entry j of the
//    8-point block at 8 g is sample 64 rev3(j) + rev6(g) (rev: the bits
//    reversed), so the four blocks with rev6(g) = t .. t + 3 read whole
//    vectors, a block in each lane; a transpose puts each block in its place;
//  - stages 8 and 16, then 32 and 64, two at a time on blocks of four
//    quarters;
//  - stages 128 and 256, keeping only the lower half of the bins, straight
//    into the magnitudes.
// The first two stages are written out for a zero imaginary part: there the
// twiddle products that meet a zero are exact zeros, so leaving them out
// changes no value (only, at most, the sign of a zero).
void CAnalyse::transform(const int16_t* pairs) {
    // rev3 and rev6: the numbers of 3 and 6 bits with their bits reversed.
    static const int kReverse3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    static const int kReverse6[64] = {0, 32, 16, 48, 8,  40, 24, 56, 4, 36, 20, 52, 12, 44, 28, 60,
                                      2, 34, 18, 50, 10, 42, 26, 58, 6, 38, 22, 54, 14, 46, 30, 62,
                                      1, 33, 17, 49, 9,  41, 25, 57, 5, 37, 21, 53, 13, 45, 29, 61,
                                      3, 35, 19, 51, 11, 43, 27, 59, 7, 39, 23, 55, 15, 47, 31, 63};
    float* __restrict waveLeft = output_ + SOUND_WAVE_LEFT;
    float* __restrict waveRight = output_ + SOUND_WAVE_RIGHT;
    const v4 w2 = splat(twiddleRe_[3]), v2 = splat(twiddleIm_[3]);
    v4 w4r[4], w4i[4];
    for (int m = 0; m < 4; ++m) {
        w4r[m] = splat(twiddleRe_[4 + m]);
        w4i[m] = splat(twiddleIm_[4 + m]);
    }
    for (int t = 0; t < 64; t += 4) {
        // x[c][r]: channel c at the samples 64 kReverse3[r] + t .. + 3, the
        // waveform and the windowed sample as the scalar analysis makes them.
        v4 x[2][8];
        for (int r = 0; r < 8; ++r) {
            int at = 64 * kReverse3[r] + t;
            vi4 both;
            std::memcpy(&both, pairs + 2 * at, sizeof both);
            // Each 32-bit word holds a pair: left in the low half, right in the high.
            vi4 low = reinterpret_cast<vi4>(reinterpret_cast<vu4>(both) << 16) >> 16;
            v4 left = __builtin_convertvector(low, v4);
            v4 right = __builtin_convertvector(both >> 16, v4);
            store(waveLeft + at, left / 32768.0f);
            store(waveRight + at, right / 32768.0f);
            v4 window = load(window_ + at);
            x[0][r] = left * window;
            x[1][r] = right * window;
        }
        for (int c = 0; c < 2; ++c) {
            v4 re[8], im[8];
            // Stages 1 and 2: im stays zero but for the turned odd entries.
            for (int q = 0; q < 8; q += 4) {
                const v4* in = x[c] + q;
                v4 a0 = in[0] + in[1], a1 = in[0] - in[1];
                v4 b0 = in[2] + in[3], b1 = in[2] - in[3];
                v4 tr = w2 * b1, ti = v2 * b1;
                re[q] = a0 + b0;
                re[q + 2] = a0 - b0;
                re[q + 1] = a1 + tr;
                re[q + 3] = a1 - tr;
                im[q] = v4{};
                im[q + 2] = v4{};
                im[q + 1] = ti;
                im[q + 3] = -ti;
            }
            for (int m = 0; m < 4; ++m)
                butterfly(re[m], im[m], re[m + 4], im[m + 4], w4r[m], w4i[m]);
            // Lane j holds block kReverse6[t + j].
            transpose(re[0], re[1], re[2], re[3]);
            transpose(re[4], re[5], re[6], re[7]);
            transpose(im[0], im[1], im[2], im[3]);
            transpose(im[4], im[5], im[6], im[7]);
            for (int j = 0; j < 4; ++j) {
                int base = 8 * kReverse6[t + j];
                store(re_[c] + base, re[j]);
                store(re_[c] + base + 4, re[j + 4]);
                store(im_[c] + base, im[j]);
                store(im_[c] + base + 4, im[j + 4]);
            }
        }
    }

    // Stages h and 2 h on blocks of 4 h: quarters a, b, c, d; stage h pairs
    // a with b and c with d, stage 2 h pairs a with c and b with d.
    for (int h = 8; h <= 32; h *= 4) {
        for (int c = 0; c < 2; ++c) {
            float* re = re_[c];
            float* im = im_[c];
            for (int base = 0; base < PAIRS; base += 4 * h) {
                for (int m = 0; m < h; m += 4) {
                    float* pr = re + base + m;
                    float* pi = im + base + m;
                    v4 ar = load(pr), ai = load(pi);
                    v4 br = load(pr + h), bi = load(pi + h);
                    v4 cr = load(pr + 2 * h), ci = load(pi + 2 * h);
                    v4 dr = load(pr + 3 * h), di = load(pi + 3 * h);
                    v4 wr = load(twiddleRe_ + h + m), wi = load(twiddleIm_ + h + m);
                    butterfly(ar, ai, br, bi, wr, wi);
                    butterfly(cr, ci, dr, di, wr, wi);
                    butterfly(ar, ai, cr, ci, load(twiddleRe_ + 2 * h + m), load(twiddleIm_ + 2 * h + m));
                    butterfly(br, bi, dr, di, load(twiddleRe_ + 3 * h + m), load(twiddleIm_ + 3 * h + m));
                    store(pr, ar);
                    store(pi, ai);
                    store(pr + h, br);
                    store(pi + h, bi);
                    store(pr + 2 * h, cr);
                    store(pi + 2 * h, ci);
                    store(pr + 3 * h, dr);
                    store(pi + 3 * h, di);
                }
            }
        }
    }

    // Stages 128 and 256 on the whole block; of the last stage only the sums,
    // the bins m and 128 + m, are wanted.
    for (int m = 0; m < 128; m += 4) {
        v4 magnitude[2][2];
        for (int c = 0; c < 2; ++c) {
            const float* pr = re_[c] + m;
            const float* pi = im_[c] + m;
            v4 ar = load(pr), ai = load(pi);
            v4 br = load(pr + 128), bi = load(pi + 128);
            v4 cr = load(pr + 256), ci = load(pi + 256);
            v4 dr = load(pr + 384), di = load(pi + 384);
            v4 wr = load(twiddleRe_ + 128 + m), wi = load(twiddleIm_ + 128 + m);
            butterfly(ar, ai, br, bi, wr, wi);
            butterfly(cr, ci, dr, di, wr, wi);
            butterfly(ar, ai, cr, ci, load(twiddleRe_ + 256 + m), load(twiddleIm_ + 256 + m));
            butterfly(br, bi, dr, di, load(twiddleRe_ + 384 + m), load(twiddleIm_ + 384 + m));
            magnitude[c][0] = sqrt4(ar * ar + ai * ai) / 64.0f;
            magnitude[c][1] = sqrt4(br * br + bi * bi) / 64.0f;
        }
        for (int half = 0; half < 2; ++half) {
            float* out = magnitude_ + 2 * (128 * half + m);
            v4 l = magnitude[0][half], r = magnitude[1][half];
            store(out, __builtin_shufflevector(l, r, 0, 4, 1, 5));
            store(out + 4, __builtin_shufflevector(l, r, 2, 6, 3, 7));
        }
    }
}

void CAnalyse::analyse(const int16_t* pairs) {
    transform(pairs);
    analyseSpectrum(output_ + SOUND_SPEC_LEFT, output_ + SOUND_SPEC_RIGHT);
}

// Resampling onto the exponential axis, level normalisation, bands and centre.
void CAnalyse::analyseSpectrum(float* __restrict specLeft, float* __restrict specRight) {
    float* __restrict waveLeft = output_ + SOUND_WAVE_LEFT;
    float* __restrict waveRight = output_ + SOUND_WAVE_RIGHT;
    // Four entries at a time; the level's running total adds their means one
    // by one, in order.
    float total = 0.0f;
    for (int k = 0; k < PAIRS; k += 4) {
        // Row j: left and right of entry k + j's bin, then of the bin above;
        // the transpose makes these the four columns.
        v4 lowLeft = load(magnitude_ + 2 * axisIndex_[k]),
           lowRight = load(magnitude_ + 2 * axisIndex_[k + 1]);
        v4 highLeft = load(magnitude_ + 2 * axisIndex_[k + 2]);
        v4 highRight = load(magnitude_ + 2 * axisIndex_[k + 3]);
        transpose(lowLeft, lowRight, highLeft, highRight);
        v4 a = load(axisOneMinus_ + k), f = load(axisFraction_ + k), g = load(axisGain_ + k);
        v4 left = (a * lowLeft + f * highLeft) * g;
        v4 right = (a * lowRight + f * highRight) * g;
        store(specLeft + k, left);
        store(specRight + k, right);
        v4 mean = kMeanKeep * load(binMean_ + k) + kMeanTake * (left + right);
        store(binMean_ + k, mean);
        total += mean[0];
        total += mean[1];
        total += mean[2];
        total += mean[3];
    }
    float average = total / 512.0f;
    if (average < kLevelFloor) average = kLevelFloor;
    float scale = kLevel / average;
    float waveScale = scale * 1.5f;
    for (int k = 0; k < PAIRS; k += 4) {
        v4 left = load(specLeft + k) * scale, right = load(specRight + k) * scale;
        store(specLeft + k, left);
        store(specRight + k, right);
        store(both_ + k, left + right);
        store(waveLeft + k, load(waveLeft + k) * waveScale);
        store(waveRight + k, load(waveRight + k) * waveScale);
    }

    // Band b sums the entries k with min <= k < max (k as a float): a run
    // [first, end) of consecutive k, since the float of k grows with k.
    const SoundBandParams& params = bands_;
    int first[3], end[3];
    for (int b = 0; b < 3; ++b) {
        first[b] = std::isnan(params.min[b]) ? PAIRS : firstNotBelow(params.min[b]);
        end[b] = std::max(first[b], firstNotBelow(params.max[b]));
    }
    // The centre's sums s1 (of k v) and s2 (of k k v) and the band sums, each
    // in the order of k, side by side in the lanes of sums (s1, s2, a, b) and in
    // sumC. The edges of the bands cut [0, 512) into pieces where each band
    // takes every entry or none: there a band's weight is 1 (v * 1 = v) or 0
    // (adding 0 leaves a sum as it is).
    int edges[8] = {0, first[0], end[0], first[1], end[1], first[2], end[2], PAIRS};
    std::sort(edges, edges + 8);
    v4 sums = {0.0f, 0.0f, 0.0f, 0.0f};
    float sumC = 0.0f;
    v4 weight = {0.0f, 0.0f, 1.0f, 1.0f}; // k, k k exactly: whole numbers below 2^24
    v4 step = {1.0f, 1.0f, 0.0f, 0.0f};   // to k + 1: k + 1 and k k + 2 k + 1
    const v4 stepStep = {0.0f, 2.0f, 0.0f, 0.0f};
    for (int e = 0; e < 7; ++e) {
        int from = edges[e], to = edges[e + 1];
        if (from == to) continue;
        float take[3];
        for (int b = 0; b < 3; ++b)
            take[b] = from >= first[b] && from < end[b] ? 1.0f : 0.0f;
        const v4 pick = {1.0f, 1.0f, take[0], take[1]};
        for (int k = from; k < to; ++k) {
            float v = both_[k];
            sums += splat(v) * (weight * pick);
            sumC += take[2] * v;
            weight += step;
            step += stepStep;
        }
    }
    float s1 = sums[0], s2 = sums[1];
    float sum[3] = {sums[2], sums[3], sumC};
    for (int b = 0; b < 3; ++b) {
        int n = end[b] - first[b];
        if (n > 0) bandFast_[b] = kFastKeep * bandFast_[b] + kFastTake * sum[b] / static_cast<float>(n);
        bandSlow_[b] = kMeanKeep * bandSlow_[b] + kMeanTake * bandFast_[b];
        float deviation = bandFast_[b] - bandSlow_[b];
        bandVariance_[b] = kVarKeep * bandVariance_[b] + kVarTake * (deviation * deviation);
        if (bandVariance_[b] < kVarFloor) bandVariance_[b] = kVarFloor;
        float value = deviation * params.mul[b] * 0.5f / std::sqrt(bandVariance_[b]);
        // Only an infinite or NaN gain setting can make this non-finite; scenes
        // then read 0 rather than a value that poisons their arithmetic.
        output_[SOUND_BAND_A + b] = std::isfinite(value) ? value : 0.0f;
    }

    // Silence leaves the centre quotient undefined (0 / 0): report the neutral centre.
    float centre = s1 != 0.0f ? (s2 / s1 - 300.0f) * 0.002f : SILENT_CENTRE;
    output_[SOUND_CENTRE] = std::isfinite(centre) ? centre : SILENT_CENTRE;
}
