#pragma once
// The sound analyser: turns one block of 512 stereo sample pairs into the
// SoundData block that scenes, modules and the menu read: three band values, a
// spectral centre, both waveforms and both spectra on an exponential frequency
// axis, normalised to a steady average level.
//
// All arithmetic is single precision in a fixed order, so a block gives the
// same words on every build (the Windows build uses SSE, not x87, for this).
#include <cstdint>

class CSettings;

// Layout of the SoundData block (2052 floats).
enum {
    SOUND_BAND_A = 0,        // bass band value
    SOUND_BAND_B = 1,        // mid band value
    SOUND_BAND_C = 2,        // treble band value
    SOUND_CENTRE = 3,        // spectral centre value
    SOUND_WAVE_LEFT = 4,     // 512 samples
    SOUND_WAVE_RIGHT = 516,  // 512 samples
    SOUND_SPEC_LEFT = 1028,  // 512 entries on the exponential axis
    SOUND_SPEC_RIGHT = 1540, // 512 entries
    SOUND_DATA_FLOATS = 2052
};

// The band parameters: band b sums the spectrum entries k with min <= k < max
// and scales its value by mul.
struct SoundBandParams {
    float min[3]; // first spectrum index of bands a, b, c
    float max[3]; // end index (exclusive)
    float mul[3]; // gain
};

// The nine preferences that set the band parameters, and what a fresh
// preferences file holds for them (the engine's first start and zeltc analyse
// store these).
enum SoundBandPart { SOUND_BAND_MIN, SOUND_BAND_MAX, SOUND_BAND_MUL };
struct SoundBandKey {
    const char* key;
    int band; // 0, 1, 2: a, b, c
    SoundBandPart part;
    const char* firstStart; // the value of a fresh preferences file
};
enum { SOUND_BAND_KEYS = 9 };
inline constexpr SoundBandKey kSoundBandKeys[SOUND_BAND_KEYS] = {
    {"sound/sounda_min", 0, SOUND_BAND_MIN, "0"},        {"sound/sounda_max", 0, SOUND_BAND_MAX, "160"},
    {"sound/soundb_min", 1, SOUND_BAND_MIN, "160"},      {"sound/soundb_max", 1, SOUND_BAND_MAX, "320"},
    {"sound/soundc_min", 2, SOUND_BAND_MIN, "320"},      {"sound/soundc_max", 2, SOUND_BAND_MAX, "512"},
    {"sound/sounda_mul", 0, SOUND_BAND_MUL, "1.000000"}, {"sound/soundb_mul", 1, SOUND_BAND_MUL, "1.000000"},
    {"sound/soundc_mul", 2, SOUND_BAND_MUL, "1.000000"},
};

class CAnalyse {
  public:
    enum { PAIRS = 512, FFT_BITS = 9 };

    // Works on output, a SoundData block of SOUND_DATA_FLOATS floats owned by the
    // caller, with these band parameters (all zero: every band empty).
    // Computes the window, clears the band state and the bin means, and
    // clears the three band values (the rest of the block is left as it is).
    explicit CAnalyse(float* output, const SoundBandParams& bands = SoundBandParams{});
    CAnalyse(const CAnalyse&) = delete;
    CAnalyse& operator=(const CAnalyse&) = delete;

    // One analysis of 512 pairs given interleaved: left, right, left, right, ...
    // (1024 signed 16-bit values). The band parameters are read on every call.
    // Allocates nothing.
    void analyse(const int16_t* pairs);

    float* output() const { return output_; }

    // The band parameters, owned by the analyser and read by every analysis.
    SoundBandParams& bands() { return bands_; }
    const SoundBandParams& bands() const { return bands_; }
    // A stored preference: one of the nine band keys (kSoundBandKeys, case
    // counts) sets its parameter to the value read as atof reads it; any other
    // key changes nothing. The engine passes every store of its preferences
    // here (CSettings::setStoreListener with settingStored).
    void takeSetting(const char* key, const char* value);
    static void settingStored(void* analyser, const char* key, const char* value) {
        static_cast<CAnalyse*>(analyser)->takeSetting(key, value);
    }
    // The band keys as the preferences hold them now; a key they lack leaves
    // its parameter as it is.
    void readSettings(const CSettings& settings);

    // The spectral centre reported for a block whose spectra are all zero
    // (silence), where the centre quotient is undefined: the neutral value.
    static constexpr float SILENT_CENTRE = 0.0f;

  private:
    void transform(const int16_t* pairs);
    void analyseSpectrum(float* specLeft, float* specRight);

    float* output_;
    SoundBandParams bands_;
    float window_[PAIRS];
    float bandVariance_[3], bandFast_[3], bandSlow_[3];
    float binMean_[PAIRS];

    // Kept once, the same values on every call.
    float twiddleRe_[PAIRS]; // the stage of half size h at [h, 2h)
    float twiddleIm_[PAIRS];
    int axisIndex_[PAIRS]; // exponential axis: the FFT bin at or below the position
    float axisFraction_[PAIRS], axisOneMinus_[PAIRS], axisGain_[PAIRS];
    // Transform scratch per channel (left, right), the magnitudes of the
    // lower half of the bins with the channels interleaved (left, right, left,
    // ...), and the scaled left + right spectrum.
    float re_[2][PAIRS];
    float im_[2][PAIRS];
    float magnitude_[PAIRS];
    float both_[PAIRS];
};
