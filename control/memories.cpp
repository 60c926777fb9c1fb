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
                   SlotAdmin& admin, FileWriter& writer)
    : slots_(slots),
      commands_(commands),
      screen_(screen),
      dialogs_(&dialogs),
      dispatch_(dispatch),
      admin_(admin),
      writer_(writer),
      autosaveDone_(onFile([this](const FileResult& result) { autosaved(result); })) {
    for (int n = 0; n < 7; ++n) names_[n] = "Profile" + std::to_string(n + 1);
}

void Memories::save(const Camera& cam, const std::string& path, const char* what) {
    writer_.write(path, settingsText(cam), onFile([what](const FileResult& result) {
                      if (!result.ok) report(what, result.path, result.error);
                  }));
}

void Memories::saveNames(const char* what) {
    writer_.write(paths().namesFile(), namesText(names_), onFile([what](const FileResult& result) {
                      if (!result.ok) report(what, result.path, result.error);
                  }));
}

void Memories::withSlot(int own, const std::function<void(bool selected)>& work) {
    const int now = slots_.selected();
    if (now == own) {
        work(true);
        return;
    }
    slots_.select(own);
    work(false);
    slots_.select(now);
    // A push refreshes areas from the record it sends: the screen shows the
    // chosen slot again.
    screen_.updateui(RefreshArea::Whole, false);
}

void Memories::afterWrites(int own, std::function<void(bool selected)> work) {
    writer_.then([this, own, work = std::move(work)] { withSlot(own, work); });
}

void Memories::autosave() {
    // Copies of the records as they are now; the writer coalesces them with
    // a round still waiting, so a disk slower than the timer queues no more.
    for (int n = 1; n <= 7; ++n) {
        Camera& cam = slots_.pull(n);
        writer_.write(paths().autosaveFile(n), settingsText(cam), autosaveDone_);
        cam.slot = n;
    }
    // The names go with every round; unchanged bytes are not rewritten.
    writer_.write(paths().namesFile(), namesText(names_), autosaveDone_);
}

void Memories::autosaved(const FileResult& result) {
    // Every 30 s: a lasting failure is told once, and so is its end.
    if (!result.ok) {
        if (autosaveFailing_.empty()) report("autosave", result.path, result.error);
        autosaveFailing_.insert(result.path);
    } else if (autosaveFailing_.erase(result.path) > 0 && autosaveFailing_.empty()) {
        std::fprintf(stderr, "kdx: autosave %s: working again\n", paths().autosaveDir().c_str());
    }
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
    autosave();
    afterWrites(slots_.selected(), [this](bool selected) {
        screen_.updateui(RefreshArea::ProfileNames, false);
        if (selected) screen_.showPage(Page::CamerID);
    });
}

void Memories::load() {
    if (infoflag) return;
    const Camera& cam = slots_.setcamera();
    if (cam.profile < 1 || cam.profile > 7) return;
    const int own = slots_.selected();
    // Queued behind any save of the same memory, so it reads what was saved.
    writer_.read(paths().profileFile(cam.profile), kSettingsFileLimit, onFile([this, own](const FileResult& result) {
                     if (!result.ok) report("memory", result.path, result.error);
                     withSlot(own, [&](bool selected) {
                         Camera& target = slots_.setcamera();
                         // No file reads as an empty one: nothing changes but the edit copy.
                         readSettingsText(target, result.ok ? result.bytes : std::string(), kReadFull);
                         // Identity and label come from the memory; the slot stays this one, so
                         // only this slot's button is relabelled.
                         target.slot = own;
                         target.page = Page::CamerID;
                         if (selected) screen_.updateui(RefreshArea::Whole, false);
                         commands_.block485();
                         if (selected) screen_.showPage(Page::CamerID);
                     });
                 }));
}

void Memories::copy() {
    if (infoflag) return;
    autosave();
    // Done in turn with the loads and imports handed over before it, so a
    // copy right after a load copies what was loaded. From the record in
    // memory, not from its autosave file: a failed autosave would otherwise
    // hand out stale settings.
    afterWrites(slots_.selected(), [this, ticks = copy_cams_](bool selected) {
        const Camera& source = slots_.setcamera();
        for (int n = 1; n <= 7; ++n) {
            Camera& target = slots_.pull(n);
            if ((ticks & (1 << (n - 1))) && &target != &source) copySettings(source, target);
        }
        slots_.setcamera().page = Page::CamerID;
        if (!selected) return;
        screen_.updateui(RefreshArea::Whole, false);
        screen_.showPage(Page::CamerID);
    });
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
    // Cancelled or not, the pending label and id are applied and pushed.
    const auto apply = [this](bool selected) {
        admin_.applylabelid(selected);
        commands_.block485();
        if (selected) screen_.updateui(RefreshArea::Whole, false);
    };
    if (!file) {
        apply(true);
        return;
    }
    const int own = slots_.selected();
    writer_.read(*file, kSettingsFileLimit, onFile([this, own, apply](const FileResult& result) {
        if (!result.ok) report("import", result.path, result.error);
        withSlot(own, [&](bool selected) {
            readSettingsText(slots_.setcamera(), result.ok ? result.bytes : std::string(), kReadSettingsOnly);
            apply(selected);
        });
    }));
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
