#include "visca/models.h"

namespace kdx {

// clang-format off
const LimitPair modellimits[kModelCount][kLimitCount] = {
    //  red       blue      sharp    gamma   sat      shutter  gain     iris     zoom        focus          pedestal dzoom
    { {0, 255}, {0, 255}, {0, 20},  {0, 10}, {0, 14}, {0, 21},  {0, 15},  {0, 20},  {0, 16384}, {6500, 34000}, {0, 32}, {1, 12} },  // Vella
    { {0, 255}, {0, 255}, {0, 20},  {0, 10}, {0, 14}, {0, 21},  {0, 15},  {0, 20},  {0, 0},     {0, 0},        {0, 32}, {1, 12} },  // Kite
    { {0, 255}, {0, 255}, {0, 20},  {0, 4},  {0, 14}, {0, 21},  {0, 15},  {0, 20},  {0, 16384}, {6500, 34000}, {0, 32}, {1, 12} },  // Wren
    { {0, 255}, {0, 255}, {0, 20},  {0, 4},  {0, 14}, {0, 21},  {0, 15},  {0, 20},  {0, 16384}, {6500, 34000}, {0, 32}, {1, 12} },  // Heron
    { {0, 255}, {0, 255}, {0, 100}, {0, 10}, {0, 16}, {0, 100}, {0, 100}, {0, 100}, {0, 65535}, {0, 65535},    {0, 32}, {1, 12} },  // Generic
    { {0, 255}, {0, 255}, {0, 20},  {0, 10}, {0, 14}, {0, 21},  {0, 15},  {0, 20},  {0, 16384}, {6500, 34000}, {0, 32}, {1, 12} },  // Finch
};

const int modelfeatures[kModelCount][kFeatureCount] = {
    // red blue sharp gamma sat shut gain iris zoom focus xgam pan tilt nr hue ped
    {  1,   1,   1,    1,   1,   1,   1,   1,   1,   1,    1,   0,  0,  1,  1,  0 },  // Vella
    {  1,   1,   1,    1,   1,   1,   1,   0,   0,   0,    1,   0,  0,  1,  1,  1 },  // Kite
    {  1,   1,   1,    1,   1,   1,   1,   1,   1,   1,    1,   0,  0,  1,  1,  0 },  // Wren
    {  1,   1,   1,    1,   1,   1,   1,   1,   1,   1,    1,   1,  1,  1,  1,  0 },  // Heron
    {  1,   1,   1,    1,   1,   1,   1,   1,   1,   1,    1,   1,  1,  1,  1,  1 },  // Generic
    {  1,   1,   1,    1,   1,   1,   1,   0,   0,   0,    1,   0,  0,  1,  1,  1 },  // Finch
};

const int modelformats[kModelCount][kFormatCount] = {
    // 0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30
    {  0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1 },  // Vella
    {  0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0 },  // Kite
    {  0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0 },  // Wren
    {  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 },  // Heron
    {  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 },  // Generic
    {  0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0 },  // Finch
};
// clang-format on

int modelRow(int model) { return (model >= 0 && model < kModelCount) ? model : Generic; }

LimitPair limits(int model, Limit which) { return modellimits[modelRow(model)][which]; }

bool hasFeature(int model, Feature which) { return modelfeatures[modelRow(model)][which] == 1; }

bool offersFormat(int model, int code) {
    if (code < 0 || code >= kFormatCount) return false;
    return modelformats[modelRow(model)][code] == 1;
}

int clampStep(int value, int delta, int lower, int upper) {
    // Widen so that an extreme stored value plus a large delta cannot overflow.
    const long long next = static_cast<long long>(value) + delta;
    if (delta < 0) return next > lower ? static_cast<int>(next) : lower;
    return next < upper ? static_cast<int>(next) : upper;
}

}  // namespace kdx
