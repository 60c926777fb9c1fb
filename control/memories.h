// Everything that moves records to and from files: the 30 s autosave and the
// start-up recall, the seven named user memories, copying settings to other
// slots, and export and import on a USB stick. No widgets: pages, labels and
// refreshes go through the Screen seam, dialogs through Dialogs. Files are
// written and read by the FileWriter's thread; what the screen shows once
// they are done comes with its completions. Only the start-up recall reads
// on the calling thread: nothing waits on the screen before it shows.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "camera/camera.h"
#include "control/dialogs.h"
#include "control/dispatch.h"
#include "control/filewriter.h"
#include "control/slotadmin.h"
#include "visca/commands.h"

namespace kdx {

// What usbsaveload does: write the selected record to a stick, or read one.
struct UsbTransfer {
    enum Mode : int { Import = 0, Export = 1 };
};

class Memories {
public:
    Memories(CameraSlots& slots, Commands& commands, Screen& screen, Dialogs& dialogs, KnobDispatch& dispatch,
             SlotAdmin& admin, FileWriter& writer);

    // The seven user-memory names, "Profile1" to "Profile7" until named.
    const std::array<std::string, 7>& names() const { return names_; }
    void setDialogs(Dialogs& dialogs) { dialogs_ = &dialogs; }

    void autosave();
    void recall();
    void selectprofile(int n);
    void nameprofile();
    void load();
    void copy();
    // Slots ticked on the copy page: bit n - 1 stands for slot n. Toggled by
    // the check boxes, never cleared, not stored.
    std::int32_t copyTicks() const { return copy_cams_; }
    void toggleCopy(int slot) { copy_cams_ ^= 1 << (slot - 1); }
    void usbsaveload(int mode);  // mode: a UsbTransfer

private:
    // Hands a record or the names to the writer; a failure prints one line
    // on standard error.
    void save(const Camera& cam, const std::string& path, const char* what);
    void saveNames(const char* what);
    void exportTo(const std::string& folder);
    // An autosave file or the names written (or not) by an autosave.
    void autosaved(const FileResult& result);
    // Runs `work` on slot `own`'s record and camera once what is queued is
    // done; the page follows only while that slot is still the selected one.
    void afterWrites(int own, std::function<void(bool selected)> work);
    void withSlot(int own, const std::function<void(bool selected)>& work);

    CameraSlots& slots_;
    Commands& commands_;
    Screen& screen_;
    Dialogs* dialogs_;
    KnobDispatch& dispatch_;
    SlotAdmin& admin_;
    FileWriter& writer_;
    FileWriter::Done autosaveDone_;
    std::array<std::string, 7> names_;
    std::set<std::string> autosaveFailing_;  // reported once until all work again
    std::int32_t copy_cams_ = 0;
};

}  // namespace kdx
