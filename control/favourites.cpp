/*
 * Holds the table of seventeen favourite functions, indexed by code minus one, and the lookups
 * built on it. favouriteFunction maps a code to its row, and favouriteAvailable checks a row's
 * feature and exposure condition against a record. favouriteValueText formats a position's value
 * field. FavouriteBindings keeps the code each of the four positions holds and, on run, calls that
 * row's Commands member through its pointer.
 */
#include "control/favourites.h"

#include "visca/models.h"

namespace kdx {

namespace {

// clang-format off
const FavouriteFunction kFunctions[17] = {
    {FavCode::RedGain,        &Commands::wbred,          &Camera::redgain,        "Red Gain",          "F_wbred",        FeatRedGain,        ExposureNeed::Any},
    {FavCode::BlueGain,       &Commands::wbblue,         &Camera::bluegain,       "Blue Gain",         "F_wbblue",       FeatBlueGain,       ExposureNeed::Any},
    {FavCode::Detail,         &Commands::sharpness,      &Camera::sharpness,      "Detail",            "F_sharpness",    FeatSharpness,      ExposureNeed::Any},
    {FavCode::Gamma,          &Commands::gamma,          &Camera::gamma,          "Gamma",             "F_gamma",        FeatGamma,          ExposureNeed::Any},
    {FavCode::Saturation,     &Commands::saturation,     &Camera::saturation,     "SAT",               "F_saturation",   FeatSaturation,     ExposureNeed::Any},
    {FavCode::Zoom,           &Commands::zoom,           &Camera::zoompos,        "Zoom",              "F_zoom",         FeatZoom,           ExposureNeed::Any},
    {FavCode::Focus,          &Commands::focus,          &Camera::focuspos,       "Focus",             "F_focus",        FeatFocus,          ExposureNeed::Any},
    {FavCode::Shutter,        &Commands::shutter,        &Camera::shutter,        "Shutter\nSpeed",    "F_shutterspeed", FeatShutter,        ExposureNeed::Any},
    {FavCode::Gain,           &Commands::gain,           &Camera::gain,           "Gain",              "F_gain",         FeatGain,           ExposureNeed::Manual},
    {FavCode::Iris,           &Commands::iris,           &Camera::iris,           "Iris",              "F_iris",         FeatIris,           ExposureNeed::Any},
    {FavCode::NoiseReduction, &Commands::noisereduction, &Camera::noisereduction, "Noise\nReduction",  "F_nr",           FeatNoiseReduction, ExposureNeed::Any},
    {FavCode::Hue,            &Commands::hue,            &Camera::hue,            "Hue",               "F_hue",          FeatHue,            ExposureNeed::Any},
    {FavCode::Pan,            &Commands::pan,            &Camera::panmove,        "Pan",               "F_pan",          FeatPan,            ExposureNeed::Any},
    {FavCode::Tilt,           &Commands::tilt,           &Camera::tiltmove,       "Tilt",              "F_tilt",         FeatTilt,           ExposureNeed::Any},
    {FavCode::DigiZoom,       &Commands::digizoom,       &Camera::zoompos,        "Digital\nZoom",     "F_dzoom",        -1,                 ExposureNeed::Any},
    {FavCode::AeOffset,       &Commands::brightness,     &Camera::brightness,     "AE Offset",         "F_aeoffset",     -1,                 ExposureNeed::Automatic},
    {FavCode::Pedestal,       &Commands::pedestal,       &Camera::pedestal,       "Pedestal",          "F_pedestal",     FeatPedestal,       ExposureNeed::Any},
};
// clang-format on

}  // namespace

// The table rows must stay in code order: code 9 reads kFunctions[8], the Gain row.
const FavouriteFunction* favouriteFunction(int code) {
    if (code < FavCode::RedGain || code > FavCode::Pedestal) return nullptr;
    return &kFunctions[code - FavCode::RedGain];
}

// Saturation, hue and AE offset are stored with 7 as the centre and shown signed: a saturation of
// 3 reads -4. Pan, tilt and digital zoom show no value.
std::string favouriteValueText(int code, const Camera& cam, const Commands& commands, int Camera::*shown) {
    switch (code) {
    case FavCode::Gamma: return gammaNumber(cam.gamma);
    case FavCode::Saturation: return std::to_string(cam.saturation - 7);
    case FavCode::Shutter: return commands.writeshutter();
    case FavCode::Hue: return std::to_string(cam.hue - 7);
    case FavCode::Pan:
    case FavCode::Tilt:
    case FavCode::DigiZoom: return "";
    case FavCode::AeOffset: return std::to_string(cam.brightness - 7);
    default: break;
    }
    // Every other code shows the position's own referenced field, which need not be the function's
    // field; without one the text is empty.
    return shown != nullptr ? std::to_string(cam.*shown) : std::string();
}

bool favouriteAvailable(int code, const Camera& cam) {
    const FavouriteFunction* f = favouriteFunction(code);
    if (f == nullptr) return false;
    // A feature of -1, as digital zoom and AE offset have, needs no model check.
    if (f->feature >= 0 && !hasFeature(cam.model, static_cast<Feature>(f->feature))) return false;
    // Manual rows need exposuremode clear and Automatic rows need it set; for example, Gain is
    // refused while exposure is automatic.
    if (f->exposure == ExposureNeed::Manual && cam.exposuremode) return false;
    if (f->exposure == ExposureNeed::Automatic && !cam.exposuremode) return false;
    return true;
}

void FavouriteBindings::bind(int position, int code) {
    // A bad position or code keeps the earlier binding.
    if (position < 1 || position > 4 || favouriteFunction(code) == nullptr) return;
    favop_[position - 1] = code;
}

// An out-of-range position reads as code 0, for which favouriteFunction returns nullptr, so run
// does nothing.
int FavouriteBindings::code(int position) const { return (position >= 1 && position <= 4) ? favop_[position - 1] : 0; }

void FavouriteBindings::run(int position, int d, Commands& commands) const {
    const FavouriteFunction* f = favouriteFunction(code(position));
    if (f != nullptr) (commands.*(f->op))(d);
}

}  // namespace kdx
