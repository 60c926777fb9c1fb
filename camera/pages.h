// Names for the page and screen-area numbers. The values are fixed: page
// numbers are stored in every settings file, and refresh areas are the codes
// updateui takes. Each enumeration sits in a struct of its own so that the
// names read as Page::Exposure and RefreshArea::Exposure and still convert to
// the plain int the record, the file and updateui hold.
#pragma once

namespace kdx {

// Index of a page of the main stack, named after the page's object name. The
// record's `page` field and the settings file hold these numbers: a value
// never changes, and a new page is added at the end.
struct Page {
    enum Index : int {
        BalanceMenu = 0,  // colour
        OutputFormat = 1,
        FlipMenu = 2,
        AdjustMenu = 3,
        PredefWB = 4,  // white balance presets
        Save = 5,      // save menu
        AdvancedMenuTop = 6,
        Exposure = 7,
        CameraType = 8,  // model choice
        old = 9,
        CamerID = 10,   // slot set-up
        ZFPTPage = 11,  // lens
        LocalLoad = 12,
        LoadPage = 13,  // load menu
        LocalSave = 14,
        Favorites = 15,
        FavList = 16,  // function chooser
        Engineering = 17,
        MigrateSettings = 18,  // copy
        OnScreenMenu = 19,
        ViscaMenu = 20,
        ZFPTSet = 21,
        BLANK2 = 22,
        BLANK = 23,
        ZoomSet = 24,
        FocusSet = 25,
        PanSet = 26,
        TiltSet = 27,
        DigiZoomSet = 28,
    };
    static constexpr int count = 29;
};

// Screen area of a refresh, the first argument of updateui. Whole refreshes
// every area, then rebuilds the favourite, format and label texts.
struct RefreshArea {
    enum Code : int {
        Whole = 0,
        Colour = 1,  // colour page and white balance presets
        Adjust = 2,
        Exposure = 3,
        Positions = 4,  // zoom and focus fields of the lens and axis pages
        Advanced = 5,
        Formats = 6,  // output format buttons
        Models = 7,   // model choice page
        Favourites = 8,
        CameraBar = 10,
        SideButtons = 11,
        Lens = 12,
        ProfileNames = 13,  // user memory pages
        ViscaId = 14,
        Steps = 15,    // axis speed set-up pages
        Reverse = 16,  // axis direction buttons
        Setup = 17,    // slot set-up page
        DigiZoom = 18,
        Help = 911,  // help mode's blue controls
    };
};

}  // namespace kdx
