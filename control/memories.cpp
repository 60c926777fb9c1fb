#include "control/memories.h"

#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "camera/factoryreset.h"
#include "camera/namerules.h"
#include "camera/names.h"
#include "camera/pages.h"
#include "camera/panelflags.h"
#include "camera/paths.h"
#include "camera/settingsfile.h"
#include "camera/slotsetup.h"

namespace kdx {

namespace {

void report(const char* what, const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "kdx: %s %s: %s\n", what, path.c_str(), reason.c_str());
}

// The knob dispatch stays off while a dialog owns the knobs (or could be
// turned into the label and id an import applies); movement made meanwhile
// is dropped when the dialog is gone.
class KnobsHeld {
public:
    explicit KnobsHeld(KnobDispatch& dispatch) : dispatch_(dispatch) { checkencoder = true; }
    ~KnobsHeld() {
        dispatch_.resync();
        checkencoder = false;
    }
    KnobsHeld(const KnobsHeld&) = delete;
    KnobsHeld& operator=(const KnobsHeld&) = delete;

private:
    KnobDispatch& dispatch_;
};

bool isFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string realPath(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// A folder strictly below the media folder: the media folder itself lies on
// the SD card, not on a stick.
bool belowMedia(const std::string& folder) {
    const std::string media = realPath(paths().media);
    const std::string target = realPath(folder);
    return !media.empty() && !target.empty() && target.size() > media.size() + 1 &&
           target.compare(0, media.size() + 1, media + "/") == 0;
}

}  // namespace

Memories::Memories(CameraSlots& slots, Commands& commands, Screen& screen, Dialogs& dialogs, KnobDispatch& dispatch,
                   SlotAdmin& admin)
    : slots_(slots), commands_(commands), screen_(screen), dialogs_(&dialogs), dispatch_(dispatch), admin_(admin) {
    for (int n = 0; n < 7; ++n) names_[n] = "Profile" + std::to_string(n + 1);
}

bool Memories::save(const Camera& cam, const std::string& path, const char* what) {
    std::string error;
    if (cam.writefile(path, &error)) return true;
    report(what, path, error);
    return false;
}

bool Memories::saveNames(const char* what) {
    std::string error;
    if (writenames(paths().namesFile(), names_, &error)) return true;
    report(what, paths().namesFile(), error);
    return false;
}

void Memories::autosave() {
    std::string failedPath, failure;  // the first failure of this round
    const auto check = [&](bool written, const std::string& path, const std::string& error) {
        if (!written && failedPath.empty()) {
            failedPath = path;
            failure = error;
        }
    };
    for (int n = 1; n <= 7; ++n) {
        Camera& cam = slots_.pull(n);
        std::string error;
        const std::string path = paths().autosaveFile(n);
        check(cam.writefile(path, &error), path, error);
        cam.slot = n;
        // The names go with every record; unchanged bytes are not rewritten.
        check(writenames(paths().namesFile(), names_, &error), paths().namesFile(), error);
    }
    // Every 30 s: a lasting failure is told once, and so is its end.
    const bool ok = failedPath.empty();
    if (!ok && !autosaveFailing_) report("autosave", failedPath, failure);
    if (ok && autosaveFailing_)
        std::fprintf(stderr, "kdx: autosave %s: working again\n", paths().autosaveDir().c_str());
    autosaveFailing_ = !ok;
}

void Memories::recall() {
    std::string error;
    // error reads "<folder>: <reason>"
    if (!ensureFolders(paths(), &error)) std::fprintf(stderr, "kdx: folder %s\n", error.c_str());
    for (int n = 1; n <= 7; ++n) {
        slots_.select(n);
        Camera& cam = slots_.setcamera();
        const std::string path = paths().autosaveFile(n);
        // A first start has no files yet: that is no failure.
        const bool present = ::access(path.c_str(), F_OK) == 0;
        if (!cam.readfile(path, kReadFull, &error) && present) report("recall", path, error);
        // A file holds the slot that wrote it; the record stays this slot's.
        cam.slot = n;
        readnames(paths().namesFile(), names_);
        const SlotLabel label = slotLabel(cam.labelnum, cam.labelchar);
        screen_.setcamlabel(n, label.value, label.isnumber);
        if (cam.page == Page::CamerID || cam.page == Page::MigrateSettings || cam.page == Page::OnScreenMenu)
            cam.page = Page::BalanceMenu;
        commands_.block485();
        screen_.updateui(RefreshArea::Whole, false);
    }
    slots_.select(1);
    screen_.showPage(slots_.setcamera().page);
}

void Memories::selectprofile(int n) { slots_.setcamera().profile = n; }

void Memories::nameprofile() {
    Camera& cam = slots_.setcamera();
    if (infoflag || cam.profile < 1 || cam.profile > 7) return;
    std::optional<std::string> name;
    {
        KnobsHeld held(dispatch_);
        name = dialogs_->nameDialog(NamePage::Profile);
    }
    // A cancelled name keeps the memory's old name; the settings are saved all the same.
    if (name) names_[cam.profile - 1] = *name;
    autosave();
    save(cam, paths().profileFile(cam.profile), "memory");
    saveNames("names");
    screen_.updateui(RefreshArea::ProfileNames, false);
    autosave();
    screen_.showPage(Page::CamerID);
}

void Memories::load() {
    if (infoflag) return;
    Camera& cam = slots_.setcamera();
    if (cam.profile < 1 || cam.profile > 7) return;
    const int own = slots_.selected();
    const std::string path = paths().profileFile(cam.profile);
    std::string error;
    if (!cam.readfile(path, kReadFull, &error)) report("memory", path, error);
    // Identity and label come from the memory; the slot stays this one, so
    // only this slot's button is relabelled.
    cam.slot = own;
    cam.page = Page::CamerID;
    screen_.updateui(RefreshArea::Whole, false);
    commands_.block485();
    screen_.showPage(Page::CamerID);
}

void Memories::copy() {
    if (infoflag) return;
    autosave();
    // From the record in memory, not from its autosave file: a failed
    // autosave would otherwise hand out stale settings.
    const Camera& source = slots_.setcamera();
    for (int n = 1; n <= 7; ++n) {
        Camera& target = slots_.pull(n);
        if ((copy_cams_ & (1 << (n - 1))) && &target != &source) copySettings(source, target);
    }
    slots_.setcamera().page = Page::CamerID;
    screen_.updateui(RefreshArea::Whole, false);
    screen_.showPage(Page::CamerID);
}

void Memories::usbsaveload(int mode) {
    if (infoflag) return;
    KnobsHeld held(dispatch_);
    // Without a media folder Qt would open the working folder: as cancelled.
    const bool media = isFolder(paths().media);
    if (mode == UsbTransfer::Export) {
        const std::optional<std::string> folder = media ? dialogs_->chooseExportFolder(paths().media) : std::nullopt;
        if (folder) exportTo(*folder);
        return;
    }
    const std::optional<std::string> file = media ? dialogs_->chooseImportFile(paths().media) : std::nullopt;
    std::string error;
    if (file && !slots_.setcamera().readfile(*file, kReadSettingsOnly, &error)) report("import", *file, error);
    // Cancelled or not, the pending label and id are applied and pushed.
    admin_.applylabelid();
    commands_.block485();
    screen_.updateui(RefreshArea::Whole, false);
}

void Memories::exportTo(const std::string& folder) {
    const std::optional<std::string> chosen = dialogs_->nameDialog(NamePage::File);
    if (!chosen) return;
    const std::string& name = *chosen;
    // An empty name would write ".kdx", which the import dialog hides.
    if (name == "/.kdx") {
        report("export", folder + name, "empty name");
        return;
    }
    if (!belowMedia(folder)) {
        report("export", folder, "not a folder on a USB stick");
        return;
    }
    save(slots_.setcamera(), folder + name, "export");
}

}  // namespace kdx
