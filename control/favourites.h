// The seventeen functions a favourite position can hold, and the four
// positions' bound operations for the selected camera.
#pragma once

#include <string>

#include "camera/camera.h"
#include "visca/commands.h"

namespace kdx {

// Function codes 1 to 17, as the records and settings files hold them.
struct FavCode {
    enum Code : int {
        RedGain = 1,
        BlueGain = 2,
        Detail = 3,
        Gamma = 4,
        Saturation = 5,
        Zoom = 6,
        Focus = 7,
        Shutter = 8,
        Gain = 9,
        Iris = 10,
        NoiseReduction = 11,
        Hue = 12,
        Pan = 13,
        Tilt = 14,
        DigiZoom = 15,
        AeOffset = 16,
        Pedestal = 17,
    };
};

enum class ExposureNeed { Any, Manual, Automatic };

struct FavouriteFunction {
    int code;                   // 1 to 17
    void (Commands::*op)(int);  // the operation the knob calls
    int Camera::*field;         // the field the position shows
    const char* buttonText;     // text of BtFav1 to BtFav4
    const char* listControl;    // object name of the function list button
    int feature;                // Feature the model must have, or -1
    ExposureNeed exposure;      // exposure mode the list control requires
};

// The function of a code, or nullptr for a code outside 1 to 17.
const FavouriteFunction* favouriteFunction(int code);

// Text of a position's value field for function `code`. The functions that
// show a plain number show the field the position refers to (`shown`, one
// of favref1 to favref4); nullptr shows nothing.
std::string favouriteValueText(int code, const Camera& cam, const Commands& commands, int Camera::*shown);

// Whether the function list may bind `code` for this record (feature and
// exposure condition).
bool favouriteAvailable(int code, const Camera& cam);

// favop1 to favop4: the operation each position drives for the selected camera.
class FavouriteBindings {
public:
    // Binds position 1 to 4 to a code's operation; other codes change nothing.
    void bind(int position, int code);
    int code(int position) const;
    // Calls the operation bound to `position` with the detent count.
    void run(int position, int d, Commands& commands) const;

private:
    int favop_[4] = {FavCode::Shutter, FavCode::Gain, FavCode::RedGain, FavCode::BlueGain};
};

}  // namespace kdx
