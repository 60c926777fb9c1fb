// The settings record of one camera slot, and the table that binds the seven
// process-wide records to slots 1 to 7.
#pragma once

#include <string>

namespace kdx {

// White balance modes: what Camera::wbmode holds (the settings file stores
// the number) and what Commands::wbmode takes. Retrigger is a request only:
// it triggers one-push again and is never stored.
struct WbMode {
    enum Code : int { Manual = 1, Auto = 2, Atw = 3, OnePush = 4, Retrigger = 5, Indoor = 6, Outdoor = 7 };
};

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
    int wbmode = WbMode::Manual;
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

    // Writes the 56-line settings file (see camera/fields.cpp for the lines)
    // in one atomic replace. False, with the reason in `error`, when the file
    // could not be written; the file on disk is then the old one.
    bool writefile(const std::string& path, std::string* error = nullptr) const;

    // Reads a settings file into this record. Mode 0 reads every line and
    // then sets editlabelnum = labelnum (also when the file is missing);
    // mode 1 (settings only) passes lines 1-7, 38 and 39 over; any other mode
    // changes nothing. A damaged or short file changes the fields up to the
    // damage. A value the panel could never have given a field keeps the old
    // one, except that a page becomes 0 and an address 0x80 + id; a letter
    // label's letters follow its number. Only the first 64 KiB of a regular
    // file are read. False, with the reason in `error`, when the file could
    // not be opened.
    bool readfile(const std::string& path, int mode, std::string* error = nullptr);
};

// Label letter of a label number: -2 is 'A' up to -27 'Z'; anything else a space.
char labelLetter(int labelnum);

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
