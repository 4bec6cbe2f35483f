#include "sound/Analyse.h"

#include "core/Settings.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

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
// only promises 8-byte alignment (32-bit Windows).
typedef float v4 __attribute__((vector_size(16), aligned(4), may_alias));

} // namespace

CAnalyse::CAnalyse(float* output, const SoundBandParams& bands) : output_(output), bands_(bands) {
    for (int i = 0; i < PAIRS; ++i) {
        // The Hann window divided by 65536: a 16-bit sample times it is the
        // normalised sample times the window.
        window_[i] = static_cast<float>((1.0 - std::cos(i * 2.0 * kPi / PAIRS)) / 65536.0);
        binMean_[i] = 0.0f;
        int r = 0;
        for (int b = 0; b < FFT_BITS; ++b)
            if (i & (1 << b)) r |= 1 << (FFT_BITS - 1 - b);
        bitReverse_[i] = static_cast<uint16_t>(r);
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

// magnitude[k] = |X[k]| / 64 of the 512-point transform of a real block: an
// in-place radix-2 decimation-in-time FFT over a bit-reversed copy.
//
// The butterflies of a stage are independent, so they run block by block, four
// at a time. The first two stages are written out for a zero imaginary part:
// there the twiddle products that meet a zero are exact zeros, so leaving them
// out changes no value (only, at most, the sign of a zero).
void CAnalyse::transform(const float* windowed, float* magnitude) {
    float* __restrict re = re_;
    float* __restrict im = im_;
    for (int i = 0; i < PAIRS; i += 2) {
        float a = windowed[bitReverse_[i]], b = windowed[bitReverse_[i + 1]];
        re[i] = a + b;
        re[i + 1] = a - b;
    }
    // Block size 4: twiddles (1, 0) and (w, v).
    const float w = twiddleRe_[3], v = twiddleIm_[3];
    for (int i = 0; i < PAIRS; i += 4) {
        float a0 = re[i], a1 = re[i + 1], b0 = re[i + 2], b1 = re[i + 3];
        float tr = w * b1, ti = v * b1;
        re[i] = a0 + b0;
        re[i + 2] = a0 - b0;
        re[i + 1] = a1 + tr;
        re[i + 3] = a1 - tr;
        im[i] = 0.0f;
        im[i + 2] = 0.0f;
        im[i + 1] = ti;
        im[i + 3] = -ti;
    }
    for (int h = 4; h < PAIRS; h <<= 1) {
        const v4* wr = reinterpret_cast<const v4*>(twiddleRe_ + h);
        const v4* wi = reinterpret_cast<const v4*>(twiddleIm_ + h);
        for (int base = 0; base < PAIRS; base += 2 * h) {
            v4* ar = reinterpret_cast<v4*>(re + base);
            v4* ai = reinterpret_cast<v4*>(im + base);
            v4* br = reinterpret_cast<v4*>(re + base + h);
            v4* bi = reinterpret_cast<v4*>(im + base + h);
            for (int m = 0; m < h / 4; ++m) {
                v4 tr = wr[m] * br[m] - wi[m] * bi[m];
                v4 ti = wr[m] * bi[m] + wi[m] * br[m];
                br[m] = ar[m] - tr;
                bi[m] = ai[m] - ti;
                ar[m] = ar[m] + tr;
                ai[m] = ai[m] + ti;
            }
        }
    }
    for (int k = 0; k < PAIRS; ++k)
        magnitude[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]) / 64.0f;
}

void CAnalyse::analyse(const int16_t* pairs) {
    float* out = output_;
    float* waveLeft = out + SOUND_WAVE_LEFT;
    float* waveRight = out + SOUND_WAVE_RIGHT;

    for (int i = 0; i < PAIRS; ++i) {
        float l = static_cast<float>(pairs[2 * i]);
        float r = static_cast<float>(pairs[2 * i + 1]);
        waveLeft[i] = l / 32768.0f;
        waveRight[i] = r / 32768.0f;
        windowedLeft_[i] = l * window_[i];
        windowedRight_[i] = r * window_[i];
    }
    transform(windowedLeft_, magnitudeLeft_);
    transform(windowedRight_, magnitudeRight_);
    analyseSpectrum(out + SOUND_SPEC_LEFT, out + SOUND_SPEC_RIGHT);
}

// Resampling onto the exponential axis, level normalisation, bands and centre.
void CAnalyse::analyseSpectrum(float* __restrict specLeft, float* __restrict specRight) {
    float* __restrict waveLeft = output_ + SOUND_WAVE_LEFT;
    float* __restrict waveRight = output_ + SOUND_WAVE_RIGHT;
    float total = 0.0f;
    for (int k = 0; k < PAIRS; ++k) {
        int i = axisIndex_[k];
        float a = axisOneMinus_[k], f = axisFraction_[k], g = axisGain_[k];
        specLeft[k] = (a * magnitudeLeft_[i] + f * magnitudeLeft_[i + 1]) * g;
        specRight[k] = (a * magnitudeRight_[i] + f * magnitudeRight_[i + 1]) * g;
        float v = specLeft[k] + specRight[k];
        binMean_[k] = kMeanKeep * binMean_[k] + kMeanTake * v;
        total += binMean_[k];
    }
    float average = total / 512.0f;
    if (average < kLevelFloor) average = kLevelFloor;
    float scale = kLevel / average;
    float waveScale = scale * 1.5f;
    for (int k = 0; k < PAIRS; ++k) {
        specLeft[k] *= scale;
        specRight[k] *= scale;
        both_[k] = specLeft[k] + specRight[k];
        waveLeft[k] *= waveScale;
        waveRight[k] *= waveScale;
    }

    // Band b sums the entries k with min <= k < max (k as a float): a run
    // [first, end) of consecutive k, since the float of k grows with k.
    const SoundBandParams& params = bands_;
    int first[3], end[3];
    for (int b = 0; b < 3; ++b) {
        float lo = params.min[b], hi = params.max[b];
        int k = 0;
        while (k < PAIRS && !(lo <= static_cast<float>(k)))
            ++k;
        first[b] = end[b] = k;
        while (end[b] < PAIRS && static_cast<float>(end[b]) < hi)
            ++end[b];
    }
    float sum[3] = {0.0f, 0.0f, 0.0f};
    float s1 = 0.0f, s2 = 0.0f;
    for (int k = 0; k < PAIRS; ++k) {
        float v = both_[k];
        s1 += static_cast<float>(k) * v;
        s2 += static_cast<float>(k * k) * v;
        if (k >= first[0] && k < end[0]) sum[0] += v;
        if (k >= first[1] && k < end[1]) sum[1] += v;
        if (k >= first[2] && k < end[2]) sum[2] += v;
    }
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
