#pragma once
// The sound analyser: turns one block of 512 stereo sample pairs into the
// SoundData block that scenes, modules and the menu read: three band values, a
// spectral centre, both waveforms and both spectra on an exponential frequency
// axis, normalised to a steady average level.
//
// All arithmetic is single precision in a fixed order, so a block gives the
// same words on every build (the Windows build uses SSE, not x87, for this).
#include <cstdint>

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

class CAnalyse {
  public:
    enum { PAIRS = 512, FFT_BITS = 9 };

    // Works on output, a SoundData block of SOUND_DATA_FLOATS floats owned by the
    // caller. Computes the window, clears the band state and the bin means, and
    // clears the three band values (the rest of the block is left as it is).
    explicit CAnalyse(float* output);
    CAnalyse(const CAnalyse&) = delete;
    CAnalyse& operator=(const CAnalyse&) = delete;

    // One analysis of 512 pairs given interleaved: left, right, left, right, ...
    // (1024 signed 16-bit values). Band parameters are read from
    // soundBandParams() on every call. Allocates nothing.
    void analyse(const int16_t* pairs);

    float* output() const { return output_; }

    // The spectral centre reported for a block whose spectra are all zero
    // (silence), where the centre quotient is undefined: the neutral value.
    static constexpr float SILENT_CENTRE = 0.0f;

  private:
    void transform(const float* windowed, float* magnitude);
    void analyseSpectrum(float* specLeft, float* specRight);

    float* output_;
    float magnitudeLeft_[PAIRS];
    float magnitudeRight_[PAIRS];
    float windowedLeft_[PAIRS];
    float windowedRight_[PAIRS];
    float window_[PAIRS];
    float bandVariance_[3], bandFast_[3], bandSlow_[3];
    float binMean_[PAIRS];

    // Kept once, the same values on every call.
    uint16_t bitReverse_[PAIRS];
    float twiddleRe_[PAIRS]; // the stage of half size h at [h, 2h)
    float twiddleIm_[PAIRS];
    int axisIndex_[PAIRS]; // exponential axis: the FFT bin at or below the position
    float axisFraction_[PAIRS], axisOneMinus_[PAIRS], axisGain_[PAIRS];
    // Transform scratch, and the scaled left + right spectrum.
    float re_[PAIRS];
    float im_[PAIRS];
    float both_[PAIRS];
};
