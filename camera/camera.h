// The settings record of one camera slot, and the table that binds the seven
// process-wide records to slots 1 to 7.
#pragma once

namespace kdx {

struct Camera {
    int id = 0;
    int labelnum = 0;
    char labelchar = ' ';
    int address = 0;
    int page = 0;
    int prevpage = 0;
    int editlabelnum = 0;
    char editlabelchar = ' ';
    int editid = 0;
    int slot = 0;
    int model = 1;
    int outputformat = 1;
    bool spareflag = true;
    int profile = 1;
    int wbmode = 1;
    int redgain = 130;
    int bluegain = 150;
    int saturation = 7;
    int hue = 7;
    int sharpness = 0;
    int noisereduction = 0;
    bool exposuremode = false;  // true = automatic exposure
    int shutter = 6;
    int iris = 9;
    int brightness = 0;
    int gain = 4;
    int pedestal = 0;
    int gamma = 0;
    bool backlight = false;
    int zoompos = 0;
    int focuspos = 8000;
    int dzoom = 1;
    bool dzoomrev = false;
    bool autofocus = false;
    int panmove = 0;
    int tiltmove = 0;
    bool lenslefttilt = false;
    bool lensrightpan = false;
    bool panrev = false;
    bool tiltrev = false;
    bool zoomrev = false;
    bool focusrev = false;
    int zoomstep = 327;
    int focusstep = 550;
    int panspeed = 12;
    int tiltspeed = 12;
    bool infrared = false;
    bool autoicr = false;
    bool vflip = false;
    bool hflip = false;
    bool steplefttilt = false;
    bool steprightpan = false;
    // The field each favourite position shows. Pointers to members, so that a
    // record copied as a whole still refers to its own fields.
    int Camera::*favref1 = &Camera::shutter;
    int Camera::*favref2 = &Camera::gain;
    int Camera::*favref3 = &Camera::redgain;
    int Camera::*favref4 = &Camera::bluegain;
    int fav1 = 8;
    int fav2 = 9;
    int fav3 = 1;
    int fav4 = 2;
    int favslot = 1;
    bool leftfav3 = false;
    bool rightfav4 = false;
    bool detailleftgamma = false;
    bool detailrightalt = false;
    bool wbleftsat = false;
    bool wbrighthue = false;
    bool expoleftgamma = false;
    bool exporightalt = false;
};

// Label letter of a label number: -2 is 'A' up to -27 'Z'; anything else a space.
char labelLetter(int labelnum);

// Factory values of the fields that have a constant one. Only the factory
// reset reads them; identity fields come from the slot number instead.
struct FactoryValues {
    int page = 0, prevpage = 0, model = 1, outputformat = 1, spareflag = 1, profile = 1;
    int wbmode = 1, redgain = 130, bluegain = 150, saturation = 7, hue = 7, sharpness = 0;
    int noisereduction = 0, exposuremode = 0, shutter = 6, iris = 9, brightness = 24, gain = 4;
    int gamma = 0, zoompos = 0, focuspos = 8000, panmove = 0, tiltmove = 0;
    int lenslefttilt = 0, lensrightpan = 0, panrev = 0, tiltrev = 0, zoomrev = 0, focusrev = 0;
    int zoomstep = 327, focusstep = 550, panspeed = 12, tiltspeed = 12;
    int infrared = 0, autoicr = 0, vflip = 0, hflip = 0;
    int fav1 = 8, fav2 = 9, fav3 = 1, fav4 = 2, favslot = 1, leftfav3 = 0, rightfav4 = 0;
    int detailleftgamma = 0, detailrightalt = 0, wbleftsat = 0, wbrighthue = 0;
    int expoleftgamma = 0, exporightalt = 0;
};
extern const FactoryValues factoryvalues;

// The seven records, created before main and never freed.
extern Camera* const camA;
extern Camera* const camB;
extern Camera* const camC;
extern Camera* const camD;
extern Camera* const camE;
extern Camera* const camF;
extern Camera* const camG;

// Slot table: which record belongs to slot 1 to 7, and which slot is selected.
class CameraSlots {
public:
    CameraSlots();
    // Binds `cam` to slot n (1 to 7) and gives it that slot's identity.
    void initcamera(Camera* cam, int n);
    // Record of the selected slot; a selection outside 1 to 7 yields slot 1.
    Camera& setcamera() const;
    // Record of slot n; n outside 1 to 7 yields slot 1.
    Camera& pull(int n) const;
    int selected() const { return selected_; }
    void select(int n) { selected_ = n; }

private:
    Camera* table_[8];
    int selected_ = 1;
};

}  // namespace kdx
