#include "control/favourites.h"

#include "visca/models.h"

namespace kdx {

namespace {

// clang-format off
const FavouriteFunction kFunctions[17] = {
    { 1, &Commands::wbred,          &Camera::redgain,        "Red Gain",          "F_wbred",        FeatRedGain,        ExposureNeed::Any},
    { 2, &Commands::wbblue,         &Camera::bluegain,       "Blue Gain",         "F_wbblue",       FeatBlueGain,       ExposureNeed::Any},
    { 3, &Commands::sharpness,      &Camera::sharpness,      "Detail",            "F_sharpness",    FeatSharpness,      ExposureNeed::Any},
    { 4, &Commands::gamma,          &Camera::gamma,          "Gamma",             "F_gamma",        FeatGamma,          ExposureNeed::Any},
    { 5, &Commands::saturation,     &Camera::saturation,     "SAT",               "F_saturation",   FeatSaturation,     ExposureNeed::Any},
    { 6, &Commands::zoom,           &Camera::zoompos,        "Zoom",              "F_zoom",         FeatZoom,           ExposureNeed::Any},
    { 7, &Commands::focus,          &Camera::focuspos,       "Focus",             "F_focus",        FeatFocus,          ExposureNeed::Any},
    { 8, &Commands::shutter,        &Camera::shutter,        "Shutter\nSpeed",    "F_shutterspeed", FeatShutter,        ExposureNeed::Any},
    { 9, &Commands::gain,           &Camera::gain,           "Gain",              "F_gain",         FeatGain,           ExposureNeed::Manual},
    {10, &Commands::iris,           &Camera::iris,           "Iris",              "F_iris",         FeatIris,           ExposureNeed::Any},
    {11, &Commands::noisereduction, &Camera::noisereduction, "Noise\nReduction",  "F_nr",           FeatNoiseReduction, ExposureNeed::Any},
    {12, &Commands::hue,            &Camera::hue,            "Hue",               "F_hue",          FeatHue,            ExposureNeed::Any},
    {13, &Commands::pan,            &Camera::panmove,        "Pan",               "F_pan",          FeatPan,            ExposureNeed::Any},
    {14, &Commands::tilt,           &Camera::tiltmove,       "Tilt",              "F_tilt",         FeatTilt,           ExposureNeed::Any},
    {15, &Commands::digizoom,       &Camera::zoompos,        "Digital\nZoom",     "F_dzoom",        -1,                 ExposureNeed::Any},
    {16, &Commands::brightness,     &Camera::brightness,     "AE Offset",         "F_aeoffset",     -1,                 ExposureNeed::Automatic},
    {17, &Commands::pedestal,       &Camera::pedestal,       "Pedestal",          "F_pedestal",     FeatPedestal,       ExposureNeed::Any},
};
// clang-format on

}  // namespace

const FavouriteFunction* favouriteFunction(int code) {
    if (code < 1 || code > 17) return nullptr;
    return &kFunctions[code - 1];
}

std::string favouriteValueText(int code, const Camera& cam, const Commands& commands) {
    switch (code) {
    case 4: return gammaNumber(cam.gamma);
    case 5: return std::to_string(cam.saturation - 7);
    case 8: return commands.writeshutter();
    case 12: return std::to_string(cam.hue - 7);
    case 13:
    case 14:
    case 15: return "";
    case 16: return std::to_string(cam.brightness - 7);
    default: break;
    }
    const FavouriteFunction* f = favouriteFunction(code);
    return f != nullptr ? std::to_string(cam.*(f->field)) : std::string();
}

bool favouriteAvailable(int code, const Camera& cam) {
    const FavouriteFunction* f = favouriteFunction(code);
    if (f == nullptr) return false;
    if (f->feature >= 0 && !hasFeature(cam.model, static_cast<Feature>(f->feature))) return false;
    if (f->exposure == ExposureNeed::Manual && cam.exposuremode) return false;
    if (f->exposure == ExposureNeed::Automatic && !cam.exposuremode) return false;
    return true;
}

void FavouriteBindings::bind(int position, int code) {
    if (position < 1 || position > 4 || favouriteFunction(code) == nullptr) return;
    favop_[position - 1] = code;
}

int FavouriteBindings::code(int position) const {
    return (position >= 1 && position <= 4) ? favop_[position - 1] : 0;
}

void FavouriteBindings::run(int position, int d, Commands& commands) const {
    const FavouriteFunction* f = favouriteFunction(code(position));
    if (f != nullptr) (commands.*(f->op))(d);
}

}  // namespace kdx
