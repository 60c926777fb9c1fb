// Per-model limits, features and output formats of the six supported camera
// models, and the clamping rule every knob-driven setting uses.
#pragma once

namespace kdx {

enum Model { Vella = 0, Kite = 1, Wren = 2, Heron = 3, Generic = 4, Finch = 5 };
constexpr int kModelCount = 6;

// clang-format off
// Columns of `modellimits`, in table order.
enum Limit {
    LimRedGain, LimBlueGain, LimSharpness, LimGamma, LimSaturation, LimShutter,
    LimGain, LimIris, LimZoomPos, LimFocusPos, LimPedestal, LimDZoom,
    kLimitCount
};

// Columns of `modelfeatures`, in table order.
enum Feature {
    FeatRedGain, FeatBlueGain, FeatSharpness, FeatGamma, FeatSaturation, FeatShutter,
    FeatGain, FeatIris, FeatZoom, FeatFocus, FeatExpoGamma, FeatPan, FeatTilt,
    FeatNoiseReduction, FeatHue, FeatPedestal,
    kFeatureCount
};
// clang-format on

constexpr int kFormatCount = 31;  // output format codes 0 to 30

struct LimitPair {
    int lower;
    int upper;
};

extern const LimitPair modellimits[kModelCount][kLimitCount];
extern const int modelfeatures[kModelCount][kFeatureCount];
extern const int modelformats[kModelCount][kFormatCount];

// Row of the tables for a record's `model`. An out-of-range code (an edited
// settings file) uses the Generic row rather than reading past the tables;
// the stored code itself is left alone.
int modelRow(int model);

LimitPair limits(int model, Limit which);
bool hasFeature(int model, Feature which);
// Format offered by the model; codes outside 0 to 30 are never offered.
bool offersFormat(int model, int code);

// The clamping rule: a decrease tests only the lower limit, an increase only
// the upper one, so an out-of-range value walks back toward the range.
int clampStep(int value, int delta, int lower, int upper);
inline int clampStep(int value, int delta, LimitPair l) { return clampStep(value, delta, l.lower, l.upper); }

}  // namespace kdx
