// kdx-soak: a seeded random operator on the real window, headless. It taps
// whatever is visible, holds controls past their 2 s, turns both knobs by
// random amounts, switches help mode, answers the name and file dialogs and
// now and then restarts the panel from its autosaved files, and checks every
// packet that reaches the line and every record after every event. The first
// failure stops the run with the events that led to it; the same seed replays
// the same run.
//
// With --mixed-cameras some camera ids are reached over the network instead:
// the soak runs those cameras itself on 127.0.0.1 (camera models: two
// sockets, 20 to 80 ms per command, one losing datagrams and switched off
// and on every minute, one behind a name that resolves late), checks that
// each receives only packets of its address, and at every settle that each
// holds the panel's records.
//
//   kdx-soak --seed 7 --events 5000
//   kdx-soak --events 1000000 --restart-every 20000
//   kdx-soak --seed 3 --events 3000 --mixed-cameras
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "camera/address.h"
#include "camera/camera.h"
#include "camera/fields.h"
#include "camera/namerules.h"
#include "camera/pages.h"
#include "camera/panelflags.h"
#include "camera/paths.h"
#include "cameramodel/cameramodel.h"
#include "control/knobs.h"
#include "control/memories.h"
#include "control/processwide.h"
#include "link/camerasfile.h"
#include "link/commandkey.h"
#include "link/netcameras.h"
#include "link/viscaip.h"
#include "support/panelfixture.h"
#include "support/ptyline.h"
#include "ui/fonts.h"
#include "ui/mainwindow.h"
#include "ui/namer.h"
#include "visca/commands.h"
#include "visca/packetdecode.h"

using namespace kdx;

namespace {

using Bytes = std::vector<std::uint8_t>;

// splitmix64: small, fast, and the same sequence on every machine and
// library, so a seed replays exactly.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }
    bool percent(int p) { return below(100) < p; }

private:
    std::uint64_t state_;
};

// The fields a restart must show as they were: the value fields of the pages
// (the lens position fields are written only when the lens moves), and the
// buttons and boxes that carry labels, memory names, the model and the format.
const char* const kShownFields[] = {"CGain", "Hue",   "W_RGain", "W_BGain", "Sharpness",
                                    "NR",    "Gamma", "Shutter", "Gain",    "Brightness",
                                    "Iris",  "Fav1",  "Fav2",    "Fav3",    "Fav4"};
const char* const kShownButtons[] = {"CameraA", "CameraB", "CameraC", "CameraD", "CameraE",    "CameraF",
                                     "CameraG", "Cpy1",    "Cpy2",    "Cpy3",    "Cpy4",       "Cpy5",
                                     "Cpy6",    "Cpy7",    "SaveP1",  "SaveP2",  "SaveP3",     "SaveP4",
                                     "SaveP5",  "SaveP6",  "SaveP7",  "LoadP1",  "LoadP2",     "LoadP3",
                                     "LoadP4",  "LoadP5",  "LoadP6",  "LoadP7",  "BtCamType2", "BtCamOutput2"};

// Controls whose hold does something of its own.
const char* const kHoldable[] = {"CameraA", "CameraB", "CameraC", "CameraD", "CameraE", "CameraF", "CameraG", "BtFav1",
                                 "BtFav2",  "BtFav3",  "BtFav4",  "Wide",    "Tele",    "BigTilt", "BigPan",  "Bt1PWB"};

// The set-up, memory, copy and USB controls: the run counts their taps, so a
// seed that never reaches them shows.
const char* const kSetupControls[] = {
    "BtApply", "Vella",  "Kite",   "Wren",   "Heron",  "Generic", "Finch",  "SaveP1", "SaveP2", "SaveP3", "SaveP4",
    "SaveP5",  "SaveP6", "SaveP7", "LoadP1", "LoadP2", "LoadP3",  "LoadP4", "LoadP5", "LoadP6", "LoadP7", "BtLocal",
    "Load",    "Cpy1",   "Cpy2",   "Cpy3",   "Cpy4",   "Cpy5",    "Cpy6",   "Cpy7",   "Copy",   "BtSave", "BtLoadUSB"};

// Folders below the media folder that stand for USB sticks; a name with a
// blank, as sticks often have. kGone is a stick pulled while its folder was
// offered.
const char* const kSticks[] = {"STICK", "USB DISK"};
const char* const kGone = "GONE";

struct Options {
    std::uint64_t seed = 0;
    bool seedGiven = false;
    long events = 10000;
    long restartEvery = 0;  // mean events between restarts; 0: never
    long injectAt = -1;     // write a damaged packet at this event (checks the checker)
    int trail = 30;
    bool mixed = false;  // some cameras on the network (FakeCameras)
};

// A mixed run's cameras: these ids on the network, 1, 4 and 6 on the line.
// Camera models with two sockets and 20 to 80 ms per command; camera 5
// loses 10 % of the datagrams each way and is switched off for a while every
// minute; camera 3 is given by a name that resolves only after a while.
struct NetCamera {
    int id;
    Transport transport;
    int execMs;
    int lossPercent;
};
const NetCamera kNetCameras[] = {{2, Transport::ViscaIp, 20, 0},
                                 {3, Transport::Udp, 40, 0},
                                 {5, Transport::ViscaIp, 60, 10},
                                 {7, Transport::Tcp, 80, 0}};
constexpr int kSwitchedId = 5;
// Off past the panel's full-state gap (10 s): it comes back to everything.
constexpr auto kSwitchEvery = std::chrono::seconds(60);
constexpr auto kOffFor = std::chrono::seconds(12);
constexpr int kLateId = 3;
const char* const kLateName = "late-camera.soak";
constexpr auto kLateAfter = std::chrono::seconds(5);
// The injected fault of a mixed run: camera 1's red gain, whole, at the udp camera.
constexpr int kMisroutedTo = 3;
const std::uint8_t kMisrouted[] = {0x81, 0x01, 0x04, 0x43, 0x00, 0x00, 0x01, 0x02, 0xFF};

// "camera 3 (udp)"; id 0 is the line.
std::string destinationName(int id) {
    if (id == 0) return "the line";
    for (const NetCamera& c : kNetCameras)
        if (c.id == id) return "camera " + std::to_string(id) + " (" + transportName(c.transport) + ")";
    return "camera " + std::to_string(id);
}

bool onNetwork(int id, bool mixed) {
    if (!mixed) return false;
    for (const NetCamera& c : kNetCameras)
        if (c.id == id) return true;
    return false;
}

// The network cameras of a mixed run: camera models on 127.0.0.1, each on a
// thread of its own, the late name's resolver and the power switch.
class FakeCameras {
public:
    using Clock = std::chrono::steady_clock;

    bool start() {
        for (const NetCamera& n : kNetCameras) {
            ModelOptions o;
            o.execMs = n.execMs;
            o.lossPercent = n.lossPercent;
            o.seed = static_cast<unsigned>(n.id);
            cams_[n.id] = std::make_unique<CameraModelServer>(n.transport, o);
            if (!cams_[n.id]->ok()) return false;
        }
        started_ = switched_ = Clock::now();
        return true;
    }

    // The cameras file naming them, and the line cameras.
    std::string camerasFile() const {
        std::string text = "# written by kdx-soak\n1 line\n";
        for (const NetCamera& c : kNetCameras)
            text += std::to_string(c.id) + " " + transportName(c.transport) + " " +
                    (c.id == kLateId ? std::string(kLateName) : std::string("127.0.0.1")) + ":" +
                    std::to_string(port(c.id)) + "\n";
        return text;
    }

    // Names resolve as at a boot with the network late: the late camera's
    // only kLateAfter after the start.
    Resolver resolver() const {
        return [start = started_](const std::string& host, int port, sockaddr_storage& address,
                                  socklen_t& length) -> std::string {
            if (host == kLateName) {
                if (Clock::now() - start < kLateAfter) return "Temporary failure in name resolution";
                return resolveName("127.0.0.1", port, address, length);
            }
            return resolveName(host, port, address, length);
        };
    }

    CameraModelServer& camera(int id) { return *cams_.at(id); }
    int port(int id) const { return cams_.at(id)->port(); }
    long received() const {
        long n = 0;
        for (const auto& c : cams_) n += static_cast<long>(c.second->counts().received);
        return n;
    }
    ModelCounts totals() const {
        ModelCounts t;
        for (const auto& c : cams_) {
            const ModelCounts n = c.second->counts();
            t.executed += n.executed;
            t.refused += n.refused;
            t.lost += n.lost;
            t.repeats += n.repeats;
        }
        return t;
    }
    long switches() const { return switches_; }

    // Switches camera 5 off every minute and on again after kOffFor; `end`:
    // on again once it has been off long enough. True when it went off: it
    // has forgotten everything.
    bool tick(bool end = false) {
        const Clock::time_point now = Clock::now();
        if (on_ && !end && now - switched_ >= kSwitchEvery - kOffFor) {
            camera(kSwitchedId).setOn(false);
            on_ = false;
            switched_ = now;
            ++switches_;
            return true;
        }
        if (!on_ && now - switched_ >= kOffFor) {
            camera(kSwitchedId).setOn(true);
            on_ = true;
            switched_ = now;
        }
        return false;
    }
    // Until camera 5 is on again: the time left.
    Clock::duration offLeft() const { return on_ ? Clock::duration::zero() : switched_ + kOffFor - Clock::now(); }

private:
    std::map<int, std::unique_ptr<CameraModelServer>> cams_;
    Clock::time_point started_, switched_;
    bool on_ = true;
    long switches_ = 0;
};

// Closes every modal dialog as soon as it shows, so that no nested event loop
// holds the run. The name dialog the run drives itself (`spare`) is left to
// its driver.
class ModalCloser : public QObject {
public:
    QWidget* spare = nullptr;
    long closed = 0;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* w = qobject_cast<QWidget*>(watched);
            if (w != nullptr && w->isWindow() && w->isModal()) QTimer::singleShot(0, this, [this] { closeAll(); });
        }
        return false;
    }

    void closeAll() {
        for (int guard = 0; guard < 16; ++guard) {
            QWidget* w = QApplication::activeModalWidget();
            if (w == nullptr || w == spare) return;
            ++closed;
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            else
                w->close();
        }
    }
};

// What a restart must bring back: the start-up push and slot 1's screen.
struct ScreenShot {
    int page = -1;
    QStringList texts;
    bool operator==(const ScreenShot& o) const { return page == o.page && texts == o.texts; }
};

class PacketRecorder : public PacketSink {
public:
    std::vector<Bytes> packets;
    void send(const std::uint8_t* data, std::size_t length) override { packets.emplace_back(data, data + length); }
};

// Processor seconds of this process, and its largest resident size in MB.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double peakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Letters only, at most 15: what the name dialog can hand back.
bool isName(const std::string& s) {
    if (s.size() > static_cast<std::size_t>(kNameLength)) return false;
    for (char c : s)
        if (c < 'a' || c > 'z') return false;
    return true;
}

bool isFileName(const std::string& s) {
    return s.size() >= 5 && s.front() == '/' && s.compare(s.size() - 4, 4, ".kdx") == 0 &&
           isName(s.substr(1, s.size() - 5));
}

class Soak;

// Every packet the panel sends, once routed: what each destination must get.
class SoakObserver : public PacketSink {
public:
    explicit SoakObserver(Soak& soak) : soak_(soak) {}
    void send(const std::uint8_t* data, std::size_t length) override;

private:
    Soak& soak_;
};

// The operator's answers to the dialogs behind the window's Dialogs seam.
class SoakDialogs : public Dialogs {
public:
    explicit SoakDialogs(Soak& soak) : soak_(soak) {}
    std::optional<std::string> nameDialog(int page) override;
    std::optional<std::string> chooseExportFolder(const std::string& start) override;
    std::optional<std::string> chooseImportFile(const std::string& start) override;

private:
    Soak& soak_;
};

class Soak {
public:
    explicit Soak(const Options& o) : opt_(o), rng_(o.seed), dialogs_(*this), observer_(*this) {}
    // The window goes before the pseudo-terminal and the cameras it writes to.
    ~Soak() { window_.reset(); }

    bool setUp();
    bool run();
    void report(double seconds) const;

    // The dialogs' answers (SoakDialogs)
    std::optional<std::string> answerName(int page);
    std::optional<std::string> answerExportFolder(const std::string& start);
    std::optional<std::string> answerImportFile(const std::string& start);

    // A packet the panel has sent (SoakObserver).
    void observed(const std::uint8_t* data, std::size_t length);

private:
    // The line
    bool openLine();
    void readLine(int waitMs);
    void drainQuiet();
    bool checkPackets(std::vector<DecodedPacket>* keep = nullptr);
    // Where each packet went
    bool arrived(int destination, const Bytes& packet);
    void countDrops();
    bool checkNetwork();
    bool cameraMatchesRecords(int id, std::string& why);
    bool settleNetwork();
    bool allDelivered();
    void injectMisrouted();

    // The panel
    bool startWindow();
    bool restart();
    ScreenShot screenOf(MainWindow& w) const;
    std::vector<Bytes> expectedStartupPush(std::array<Camera, 7>& back) const;
    bool checkRecords();
    bool checkSticks();
    std::vector<std::string> exportedFiles() const;

    // The operator
    void event(long n);
    QAbstractButton* visibleButton(bool preferHoldable);
    void tap(QAbstractButton* b);
    void hold(QAbstractButton* b);
    void turn(int knob, int detents);
    void fireTimers(int intervalMs);
    void checkCopy(const std::array<Camera, 7>& before, int source);
    void checkKnobsAfterNamer();
    std::string randomName();
    std::optional<std::string> runNamer(int page);
    void driveNamer(QDialog& dialog, int page);
    std::string where() const;
    void note(std::string what);
    void fail(const std::string& why);

    Options opt_;
    Rng rng_;
    QTemporaryDir home_;
    std::unique_ptr<test::PtyLine> line_;
    SoakDialogs dialogs_;  // outlives every window that uses it
    SoakObserver observer_;
    std::unique_ptr<FakeCameras> fakes_;  // a mixed run's network cameras
    QString camerasFile_;
    // What each destination (0: the line, else a network camera's id) has
    // yet to receive, in order; how many packets the panel's counters say it
    // dropped whole and were not yet accounted for; the counters last read.
    std::array<std::deque<Bytes>, 8> expected_;
    std::array<std::size_t, 8> dropBudget_{};
    std::array<std::size_t, 8> dropsSeen_{};
    std::array<long, 8> delivered_{};
    std::array<std::map<Bytes, Bytes>, 8> lastDelivered_;  // network cameras: per command
    std::array<CameraSettings, 8> sentState_;              // network cameras: the last sent per command
    long dropsTotal_ = 0;
    std::array<int, 7> ids_{};                  // each slot's VISCA id after the last event
    long idChanges_ = 0;                        // so a run shows that packets followed a changed id
    long sent_ = 0;                             // packets the panel sent
    std::vector<Bytes>* startupLog_ = nullptr;  // while a window is built: its start-up push
    std::unique_ptr<MainWindow> window_;
    std::vector<QAbstractButton*> buttons_;
    QTimer* tick_ = nullptr;
    QStackedWidget* stack_ = nullptr;  // the main pages
    ModalCloser closer_;
    PacketDecoder decoder_;
    Bytes pendingBytes_;
    std::deque<std::string> trail_;
    std::map<std::string, long> taps_;  // set-up controls only
    long current_ = 0;
    long eventsRun_ = 0;
    long packets_ = 0;
    long restarts_ = 0;
    long names_ = 0, realNames_ = 0, cancelledNames_ = 0;
    long exportsOffered_ = 0, importsOffered_ = 0, copiesChecked_ = 0;
    bool namerRan_ = false;                          // the real name dialog ran during this event
    std::uint64_t digest_ = 1469598103934665603ull;  // FNV-1a over the whole stream
    std::string failure_;
};

std::optional<std::string> SoakDialogs::nameDialog(int page) { return soak_.answerName(page); }
std::optional<std::string> SoakDialogs::chooseExportFolder(const std::string& start) {
    return soak_.answerExportFolder(start);
}
std::optional<std::string> SoakDialogs::chooseImportFile(const std::string& start) {
    return soak_.answerImportFile(start);
}

void SoakObserver::send(const std::uint8_t* data, std::size_t length) { soak_.observed(data, length); }

// The expectation follows the address byte at the time of sending: the id a
// slot had then, whatever the set-up page made of it since.
void Soak::observed(const std::uint8_t* data, std::size_t length) {
    ++sent_;
    Bytes packet(data, data + length);
    if (startupLog_ != nullptr) startupLog_->push_back(packet);
    const int id = length > 0 ? addressedId(data[0]) : 0;
    bool someSlot = false;
    for (const Camera* c : {camA, camB, camC, camD, camE, camF, camG}) someSlot = someSlot || c->id == id;
    if (!someSlot) fail("the panel sent " + hexText(packet) + ", addressed to no slot's id");
    if (!onNetwork(id, opt_.mixed)) {
        expected_[0].push_back(std::move(packet));  // checked as it is decoded off the line
        return;
    }
    // Nothing decodes these on the line: the same check here.
    for (const DecodedPacket& p : decodeStream(packet))
        if (!p.ok()) fail("packet " + p.describe());
    packet[0] = 0x81;  // each network camera answers to address 1
    if (commandKey(packet.data(), packet.size()).known)
        CameraModel::remember(sentState_[static_cast<std::size_t>(id)], packet);
    expected_[static_cast<std::size_t>(id)].push_back(std::move(packet));
}

// Packets the panel reports as dropped whole: the line's queue was full, a
// network camera's queue was full or its connection was not up yet.
void Soak::countDrops() {
    if (!window_) return;
    auto account = [this](std::size_t d, std::size_t now) {
        if (now > dropsSeen_[d]) {
            dropBudget_[d] += now - dropsSeen_[d];
            dropsTotal_ += static_cast<long>(now - dropsSeen_[d]);
        }
        dropsSeen_[d] = now;
    };
    account(0, window_->link().dropped());
    if (NetworkCameras* network = window_->network())
        for (const NetCamera& c : kNetCameras) account(static_cast<std::size_t>(c.id), network->dropped(c.id));
}

// One packet that reached `destination`: the next one the panel sent there,
// or a later one when the panel dropped those between.
bool Soak::arrived(int destination, const Bytes& packet) {
    countDrops();
    const auto d = static_cast<std::size_t>(destination);
    std::deque<Bytes>& want = expected_[d];
    while (!want.empty() && want.front() != packet && dropBudget_[d] > 0) {
        want.pop_front();
        --dropBudget_[d];
    }
    if (want.empty()) {
        fail(destinationName(destination) + " received " + hexText(packet) + ", which the panel did not send " +
             (destination == 0 ? "to the line" : "it"));
        return false;
    }
    if (want.front() != packet) {
        fail(destinationName(destination) + " received " + hexText(packet) + ", expected " + hexText(want.front()));
        return false;
    }
    want.pop_front();
    ++delivered_[d];
    return true;
}

// What the network cameras have received so far; the rest may be on its way.
// A camera's queue replaces a waiting packet by a newer one of the same
// command, so a packet may be skipped, but never be one the panel did not
// send that camera; a packet sent again after a lost answer is the last one
// of its command.
bool Soak::checkNetwork() {
    if (!fakes_) return true;
    if (fakes_->tick()) sentState_[kSwitchedId].clear();
    for (const NetCamera& c : kNetCameras) {
        const auto d = static_cast<std::size_t>(c.id);
        for (const Bytes& p : fakes_->camera(c.id).takeArrivals()) {
            if (!failure_.empty()) return false;
            if (p.size() > 1 && p[1] == 0x09) continue;  // the panel's "are you there"
            const CommandKey key = commandKey(p.data(), p.size());
            std::deque<Bytes>& want = expected_[d];
            const auto at = std::find(want.begin(), want.end(), p);
            if (at == want.end()) {
                const auto last = lastDelivered_[d].find(key.bytes);
                if (last != lastDelivered_[d].end() && last->second == p) continue;
                fail(destinationName(c.id) + " received " + hexText(p) + ", which the panel did not send it");
                return false;
            }
            // It and the older packets of its command are done.
            std::deque<Bytes> rest;
            for (auto w = want.begin(); w != want.end(); ++w) {
                const bool done = w == at || (w < at && commandKey(w->data(), w->size()).sameCommand(key));
                if (!done) rest.push_back(std::move(*w));
            }
            want.swap(rest);
            lastDelivered_[d][key.bytes] = p;
            ++delivered_[d];
        }
    }
    return failure_.empty();
}

// What camera `id` must hold: for every command the panel sent it since it
// was last switched off, the last packet. A slot's records reach its
// camera only through packets; a slot that takes an id sends nothing on the
// line either.
bool Soak::cameraMatchesRecords(int id, std::string& why) {
    const CameraSettings has = fakes_->camera(id).settings();
    const CameraSettings& want = sentState_[static_cast<std::size_t>(id)];
    for (const auto& kv : want) {
        const auto at = has.find(kv.first);
        if (at != has.end() && at->second == kv.second) continue;
        why = destinationName(id) + " holds " + (at == has.end() ? std::string("nothing") : hexText(at->second)) +
              " where the panel last sent " + hexText(kv.second);
        return false;
    }
    return true;
}

// Until every network camera holds what the panel last sent it (the
// switched camera on again, the late name resolved). Queued work runs
// meanwhile: a camera back after a long silence gets its full state.
bool Soak::settleNetwork() {
    if (!fakes_) return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60) + fakes_->offLeft();
    std::string why;
    for (;;) {
        QCoreApplication::processEvents();
        if (!checkNetwork()) return false;
        fakes_->tick(true);
        bool done = true;
        for (const NetCamera& c : kNetCameras) done = done && cameraMatchesRecords(c.id, why);
        if (done) break;
        if (std::chrono::steady_clock::now() > end) {
            fail(why);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // What was sent and replaced by newer values never arrives; the state says all.
    for (const NetCamera& c : kNetCameras) expected_[static_cast<std::size_t>(c.id)].clear();
    return true;
}

// Before a restart and at the end: the line and every camera have all the
// panel sent them but for what it dropped, and nothing else.
bool Soak::allDelivered() {
    drainQuiet();
    if (!checkPackets() || !settleNetwork()) return false;
    drainQuiet();  // what the settling sent to the line
    if (!checkPackets()) return false;
    countDrops();
    for (std::size_t d = 0; d < expected_.size(); ++d) {
        if (expected_[d].size() > dropBudget_[d]) {
            fail(destinationName(static_cast<int>(d)) + ": " + std::to_string(expected_[d].size() - dropBudget_[d]) +
                 " packets never arrived, the first " + hexText(expected_[d].front()));
            return false;
        }
        dropBudget_[d] -= expected_[d].size();
        expected_[d].clear();
    }
    return true;
}

// A line camera's packet, whole, at a network camera: the checks must name
// the camera it reached.
void Soak::injectMisrouted() {
    note("inject camera 1's packet at " + destinationName(kMisroutedTo));
    if (!settleNetwork()) return;
    const long before = fakes_->received();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(fakes_->port(kMisroutedTo)));
    if (fd < 0 || ::sendto(fd, kMisrouted, sizeof kMisrouted, 0, reinterpret_cast<sockaddr*>(&a), sizeof a) !=
                      static_cast<ssize_t>(sizeof kMisrouted))
        fail("could not inject");
    if (fd >= 0) ::close(fd);
    for (int i = 0; i < 200 && fakes_->received() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    checkNetwork();
}

bool Soak::openLine() {
    try {
        line_ = std::make_unique<test::PtyLine>();
    } catch (const std::exception&) {
        std::fprintf(stderr, "kdx-soak: no pseudo-terminal: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

// Takes what the line holds, waiting up to waitMs for the first bytes.
void Soak::readLine(int waitMs) {
    std::uint8_t buf[8192];
    int wait = waitMs;
    for (;;) {
        pollfd p{line_->masterFd(), POLLIN, 0};
        if (poll(&p, 1, wait) <= 0) return;
        const ssize_t n = ::read(line_->masterFd(), buf, sizeof buf);
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i) digest_ = (digest_ ^ buf[i]) * 1099511628211ull;
        pendingBytes_.insert(pendingBytes_.end(), buf, buf + n);
        wait = 0;
    }
}

// Everything the panel has written so far has arrived: the writer thread has
// handed its queue to the kernel, and the line has gone quiet.
void Soak::drainQuiet() {
    if (window_) window_->link().drain(2000);
    for (int i = 0; i < 100; ++i) {
        const std::size_t before = pendingBytes_.size();
        readLine(20);
        if (pendingBytes_.size() == before) return;
    }
}

bool Soak::checkPackets(std::vector<DecodedPacket>* keep) {
    std::vector<DecodedPacket> packets = decoder_.feed(pendingBytes_);
    pendingBytes_.clear();
    for (DecodedPacket& p : packets) {
        ++packets_;
        if (!p.ok()) {
            fail("packet " + p.describe());
            return false;
        }
        if (!arrived(0, p.bytes)) return false;
        if (keep != nullptr) keep->push_back(std::move(p));
    }
    return true;
}

bool Soak::startWindow() {
    PortChoice port;
    port.path = line_->slavePath();
    port.observer = &observer_;
    if (fakes_) {
        port.cameras = camerasFile_.toStdString();
        port.camerasGiven = true;
        port.resolver = fakes_->resolver();
    }
    dropsSeen_.fill(0);  // a new window counts from nothing
    window_ = std::make_unique<MainWindow>(port);
    window_->setDialogs(&dialogs_);
    window_->setFixedSize(480, 320);
    window_->show();
    buttons_.clear();
    for (QAbstractButton* b : window_->findChildren<QAbstractButton*>()) buttons_.push_back(b);
    stack_ = window_->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    tick_ = nullptr;
    for (QTimer* t : window_->findChildren<QTimer*>())
        if (t->isActive() && t->interval() == 50) tick_ = t;
    QCoreApplication::processEvents();
    return true;
}

bool Soak::setUp() {
    if (!home_.isValid()) {
        std::fprintf(stderr, "kdx-soak: no temporary folder\n");
        return false;
    }
    // Files go to a folder of this run only; the panel makes its own folders
    // below the home folder, as on a first start.
    paths().home = home_.filePath(QStringLiteral("home")).toStdString();
    paths().media = home_.filePath(QStringLiteral("media")).toStdString();
    QDir().mkpath(QString::fromStdString(paths().home));
    for (const char* stick : kSticks) QDir().mkpath(QString::fromStdString(paths().media + "/" + stick));
    if (!openLine()) return false;
    if (opt_.mixed) {
        fakes_ = std::make_unique<FakeCameras>();
        camerasFile_ = home_.filePath(QStringLiteral("cameras"));
        QFile file(camerasFile_);
        if (!fakes_->start() || !file.open(QIODevice::WriteOnly) ||
            file.write(QByteArray::fromStdString(fakes_->camerasFile())) < 0) {
            std::fprintf(stderr, "kdx-soak: no cameras on 127.0.0.1: %s\n", std::strerror(errno));
            return false;
        }
    }

    qApp->installEventFilter(&closer_);
    resetProcessWide();  // what a new process starts with
    current_ = 0;
    note("start");
    startWindow();
    drainQuiet();
    std::vector<DecodedPacket> push;
    if (!checkPackets(&push)) return false;
    if (push.size() < 7) {
        fail("start-up push of " + std::to_string(push.size()) + " packets");
        return false;
    }
    return checkRecords();
}

ScreenShot Soak::screenOf(MainWindow& w) const {
    ScreenShot s;
    if (auto* stack = w.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"))) s.page = stack->currentIndex();
    for (const char* name : kShownFields) {
        auto* field = w.findChild<QLineEdit*>(QString::fromLatin1(name));
        s.texts << QString::fromLatin1(name) + QLatin1Char('=') + (field ? field->text() : QStringLiteral("<none>"));
    }
    for (const char* name : kShownButtons) {
        auto* b = w.findChild<QAbstractButton*>(QString::fromLatin1(name));
        s.texts << QString::fromLatin1(name) + QLatin1Char('=') + (b ? b->text() : QStringLiteral("<none>"));
    }
    return s;
}

// The records a start-up from the autosaved files brings back, and the push
// it sends for them. A new process builds each record, binds it to its slot
// and reads the file: every field with a line in the file comes back, the
// others keep what construction and the binding give them. Start-up never
// reopens the set-up, copy and camera menu pages. Each slot's full state goes
// out in slot order, on one packet set as in the window; the push itself may
// settle a record (infrared under automatic switching), so the records are
// taken after it.
std::vector<Bytes> Soak::expectedStartupPush(std::array<Camera, 7>& back) const {
    CameraSlots table;
    for (int n = 1; n <= 7; ++n) {
        const Camera& before = window_->cameraSlots().pull(n);
        Camera& c = back[n - 1];
        c = Camera();
        table.initcamera(&c, n);
        for (std::size_t i = 0; i < fieldCount(); ++i) {
            const Field& f = fieldTable()[i];
            if (f.line > 0) f.set(c, f.get(before));
        }
        c.slot = n;
        if (c.page == Page::CamerID || c.page == Page::MigrateSettings || c.page == Page::OnScreenMenu)
            c.page = Page::BalanceMenu;
    }
    PacketSet packets;
    PacketRecorder recorder;
    NoScreen screen;
    Commands commands(table, packets, recorder, screen);
    for (int n = 1; n <= 7; ++n) {
        table.select(n);
        commands.block485();
    }
    return recorder.packets;
}

std::string shotText(const ScreenShot& s) {
    return "page " + std::to_string(s.page) + " " + s.texts.join(QLatin1Char(' ')).toStdString();
}

// Only the differing texts, so a failure reads at a glance.
std::string shotDifference(const ScreenShot& after, const ScreenShot& before) {
    std::string out;
    if (after.page != before.page)
        out += "page " + std::to_string(after.page) + " (was " + std::to_string(before.page) + ")";
    for (int i = 0; i < after.texts.size() && i < before.texts.size(); ++i) {
        if (after.texts[i] == before.texts[i]) continue;
        if (!out.empty()) out += ", ";
        out += after.texts[i].toStdString() + " (was " +
               before.texts[i].mid(before.texts[i].indexOf('=') + 1).toStdString() + ")";
    }
    return out.empty() ? shotText(after) : out;
}

// A power cut after the last autosave: the window writes its files as its
// 30 s timer would, the process state goes, and a new window starts from the
// files alone.
bool Soak::restart() {
    ++restarts_;
    if (!allDelivered()) return false;

    MainWindow& old = *window_;
    old.autosave();
    test::settleFiles(old);
    // A new process starts without help mode, which would hold back the
    // format packet of the push and colour the screen.
    infoflag = false;
    std::array<Camera, 7> back;
    const std::vector<Bytes> expected = expectedStartupPush(back);
    // What the screen showed of slot 1, with the records as the files give
    // them back: a field the file has no line for (the backlight that the
    // exposure page shows in automatic exposure, say) starts afresh.
    for (int n = 1; n <= 7; ++n) old.cameraSlots().pull(n) = back[n - 1];
    old.cameraSlots().select(1);
    old.updateui(RefreshArea::Whole, false);
    ScreenShot before = screenOf(old);
    before.page = back[0].page;

    window_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    resetProcessWide();  // what a new process starts with
    std::vector<Bytes> pushed;
    startupLog_ = &pushed;
    startWindow();
    startupLog_ = nullptr;
    if (pushed.size() < expected.size() || !std::equal(expected.begin(), expected.end(), pushed.begin())) {
        fail("start-up push after a restart, as sent, is not the one the files give");
        return false;
    }

    // On the line: the line cameras' share of it.
    std::vector<Bytes> expectedLine;
    for (const Bytes& p : expected)
        if (!onNetwork(addressedId(p[0]), opt_.mixed)) expectedLine.push_back(p);
    std::size_t bytes = 0;
    for (const Bytes& p : expectedLine) bytes += p.size();
    for (int i = 0; i < 150 && pendingBytes_.size() < bytes; ++i) readLine(20);
    drainQuiet();
    std::vector<DecodedPacket> push;
    if (!checkPackets(&push)) return false;
    std::vector<Bytes> sent;
    for (const DecodedPacket& p : push) sent.push_back(p.bytes);
    if (sent != expectedLine) {
        std::size_t i = 0;
        while (i < sent.size() && i < expectedLine.size() && sent[i] == expectedLine[i]) ++i;
        fail("start-up push after a restart differs at packet " + std::to_string(i + 1) + ": sent " +
             (i < sent.size() ? hexText(sent[i]) : std::string("nothing")) + ", from the files expected " +
             (i < expectedLine.size() ? hexText(expectedLine[i]) : std::string("nothing")));
        return false;
    }
    const ScreenShot after = screenOf(*window_);
    if (!(after == before)) {
        fail("screen after a restart: " + shotDifference(after, before));
        return false;
    }
    return true;
}

// After every event: every field of every record holds a value the panel
// could give it (the field table's ranges), and the shared state is sane.
bool Soak::checkRecords() {
    for (int n = 1; n <= 7; ++n) {
        const Camera& c = window_->cameraSlots().pull(n);
        for (std::size_t i = 0; i < fieldCount(); ++i) {
            const Field& f = fieldTable()[i];
            const int v = f.get(c);
            if (!f.holds(v)) {
                fail("record of slot " + std::to_string(n) + ": " + f.name + " " + std::to_string(v) + " outside " +
                     std::to_string(f.lower) + ".." + std::to_string(f.upper));
                return false;
            }
        }
        if (c.id != ids_[n - 1]) {
            if (ids_[n - 1] != 0) ++idChanges_;
            ids_[n - 1] = c.id;
        }
        if (c.wbmode == 5) {
            fail("record of slot " + std::to_string(n) + ": wbmode 5 is a request, never a mode");
            return false;
        }
    }
    const int viscaid = window_->commands().viscaidnum();
    if (viscaid < 1 || viscaid > 7) {
        fail("VISCA id page number " + std::to_string(viscaid) + " outside 1..7");
        return false;
    }
    const std::int32_t ticks = window_->memories().copyTicks();
    if (ticks < 0 || ticks > 0x7F) {
        fail("copy selection " + std::to_string(ticks) + " names a slot beyond 7");
        return false;
    }
    for (int n = 1; n <= 7; ++n) {
        const std::string name = window_->profileName(n).toStdString();
        if (!isName(name) && name != "Profile" + std::to_string(n)) {
            fail("memory " + std::to_string(n) + " named '" + name + "'");
            return false;
        }
    }
    if (checkencoder) {
        fail("the knobs are still held after the dialog closed");
        return false;
    }
    return true;
}

// Exported files sit on the sticks only, as <letters>.kdx of 56 lines, and no
// temporary file is left beside them.
bool Soak::checkSticks() {
    QDir media(QString::fromStdString(paths().media));
    const QStringList loose = media.entryList(QDir::Files | QDir::Hidden | QDir::System);
    if (!loose.isEmpty()) {
        fail("file on the media folder itself: " + loose.first().toStdString());
        return false;
    }
    for (const char* stick : kSticks) {
        QDir dir(media.filePath(QString::fromLatin1(stick)));
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (!isFileName("/" + name.toStdString()) || name == QLatin1String(".kdx")) {
                fail("unexpected file on a stick: " + name.toStdString());
                return false;
            }
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly) || file.readAll().count('\n') != kFileLines) {
                fail("export " + name.toStdString() + " is not a file of " + std::to_string(kFileLines) + " lines");
                return false;
            }
        }
    }
    if (media.exists(QString::fromLatin1(kGone))) {
        fail("a write made the pulled stick's folder " + std::string(kGone));
        return false;
    }
    return true;
}

std::vector<std::string> Soak::exportedFiles() const {
    std::vector<std::string> files;
    QDir media(QString::fromStdString(paths().media));
    for (const char* stick : kSticks) {
        QDir dir(media.filePath(QString::fromLatin1(stick)));
        for (const QString& name : dir.entryList({QStringLiteral("*.kdx")}, QDir::Files, QDir::Name))
            files.push_back(dir.filePath(name).toStdString());
    }
    return files;
}

std::string Soak::where() const {
    const CameraSlots& s = window_->cameraSlots();
    return " [cam " + std::to_string(s.selected()) + ", page " + std::to_string(s.setcamera().page) +
           (infoflag ? ", help" : "") + "]";
}

void Soak::note(std::string what) {
    trail_.push_back("#" + std::to_string(current_) + " " + what);
    while (static_cast<int>(trail_.size()) > opt_.trail) trail_.pop_front();
}

void Soak::fail(const std::string& why) {
    if (failure_.empty()) failure_ = why;
}

// A button the operator can see. Taps mostly stay on the shown page (an
// operator works a page before leaving it), so the set-up, memory and copy
// pages a few taps deep are reached too, not only the side buttons.
QAbstractButton* Soak::visibleButton(bool preferHoldable) {
    QWidget* page = nullptr;
    if (!preferHoldable && rng_.percent(60)) page = stack_ != nullptr ? stack_->currentWidget() : nullptr;
    std::vector<QAbstractButton*> shown;
    for (int pass = 0; pass < 2 && shown.empty(); ++pass) {
        for (QAbstractButton* b : buttons_) {
            if (!b->isVisible() || !b->isEnabled()) continue;
            if (pass == 0 && page != nullptr && !page->isAncestorOf(b)) continue;
            if (preferHoldable) {
                bool holdable = false;
                for (const char* name : kHoldable) holdable = holdable || b->objectName() == QLatin1String(name);
                if (!holdable) continue;
            }
            shown.push_back(b);
        }
    }
    if (shown.empty()) return preferHoldable ? visibleButton(false) : nullptr;
    return shown[static_cast<std::size_t>(rng_.below(static_cast<int>(shown.size())))];
}

// A timer's own signal, as if its time had come; a single-shot timer ends.
void Soak::fireTimers(int intervalMs) {
    for (QTimer* t : window_->findChildren<QTimer*>()) {
        if (!t->isActive() || t->interval() != intervalMs) continue;
        if (t->isSingleShot()) t->stop();
        QMetaObject::invokeMethod(t, "timeout");
    }
    test::settleFiles(*window_);
}

void Soak::tap(QAbstractButton* b) {
    const std::string name = b->objectName().toStdString();
    note("tap " + name + where());
    for (const char* control : kSetupControls)
        if (name == control) ++taps_[name];
    const bool copying = name == "Copy" && !infoflag;
    std::array<Camera, 7> before;
    if (copying)
        for (int n = 1; n <= 7; ++n) before[n - 1] = window_->cameraSlots().pull(n);
    const int selected = window_->cameraSlots().selected();
    namerRan_ = false;
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    // What a tap hands to the disk is done before the checks look at it.
    test::settleFiles(*window_);
    if (name == "BtSave") checkSticks();
    if (copying) checkCopy(before, selected);
    if (namerRan_) checkKnobsAfterNamer();
}

// Copy gives each ticked slot the selected slot's settings (the fields a
// settings-only read takes) and leaves the rest of it, and every other
// slot, as it was.
void Soak::checkCopy(const std::array<Camera, 7>& before, int source) {
    ++copiesChecked_;
    const Camera& from = before[source - 1];
    const std::int32_t ticks = window_->memories().copyTicks();
    for (int n = 1; n <= 7 && failure_.empty(); ++n) {
        const Camera& now = window_->cameraSlots().pull(n);
        const bool ticked = n != source && (ticks & (1 << (n - 1))) != 0;
        for (std::size_t i = 0; i < fieldCount(); ++i) {
            const Field& f = fieldTable()[i];
            if (n == source && f.intMember == &Camera::page) continue;  // shows the set-up page
            const bool copied = ticked && f.line != 0 && !f.skippedBySettingsRead;
            const int want = copied ? f.get(from) : f.get(before[n - 1]);
            if (f.get(now) != want) {
                fail("copy from slot " + std::to_string(source) + " (ticked " + std::to_string(ticks) + "): slot " +
                     std::to_string(n) + " " + f.name + " " + std::to_string(f.get(now)) + ", expected " +
                     std::to_string(want));
                return;
            }
        }
    }
}

// Turns made while the name dialog owned the knobs belong to it: the next
// tick of the page underneath must find nothing to do.
void Soak::checkKnobsAfterNamer() {
    std::array<Camera, 7> before;
    for (int n = 1; n <= 7; ++n) before[n - 1] = window_->cameraSlots().pull(n);
    drainQuiet();
    if (!checkPackets()) return;
    const long sentBefore = sent_;
    if (tick_ != nullptr) QMetaObject::invokeMethod(tick_, "timeout");
    if (sent_ != sentBefore) {
        fail("the tick after the name dialog sent " + std::to_string(sent_ - sentBefore) + " packets");
        return;
    }
    drainQuiet();
    if (!pendingBytes_.empty()) {
        fail("the tick after the name dialog sent " + std::to_string(pendingBytes_.size()) + " bytes");
        return;
    }
    for (int n = 1; n <= 7; ++n) {
        for (std::size_t i = 0; i < fieldCount(); ++i) {
            const Field& f = fieldTable()[i];
            if (f.get(window_->cameraSlots().pull(n)) != f.get(before[n - 1])) {
                fail(std::string("the tick after the name dialog changed ") + f.name + " of slot " + std::to_string(n));
                return;
            }
        }
    }
}

void Soak::hold(QAbstractButton* b) {
    note("hold " + b->objectName().toStdString() + where());
    QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    fireTimers(2000);  // the 2 s hold timers, without waiting 2 s
    QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
}

void Soak::turn(int knob, int detents) {
    note(std::string(knob == 1 ? "left" : "right") + " knob " + (detents > 0 ? "+" : "") + std::to_string(detents) +
         where());
    std::atomic<std::int32_t>& counter = knob == 1 ? cur1 : cur2;
    counter.fetch_add(detents);
    if (tick_ != nullptr)
        QMetaObject::invokeMethod(tick_, "timeout");
    else
        QMetaObject::invokeMethod(window_.get(), "updateval");
}

// Up to 15 letters, now and then none.
std::string Soak::randomName() {
    if (rng_.percent(10)) return std::string();
    std::string name(static_cast<std::size_t>(rng_.between(1, kNameLength)), 'a');
    for (char& c : name) c = static_cast<char>('a' + rng_.below(26));
    return name;
}

// Answers as the real dialog would: the name in its page's form, nothing
// for a cancel. Now and then the real dialog runs instead, turned by the
// knobs.
std::optional<std::string> Soak::answerName(int page) {
    ++names_;
    if (rng_.percent(20)) return runNamer(page);
    const std::string name = randomName();
    if (rng_.percent(15)) {
        ++cancelledNames_;
        note("  name dialog " + std::to_string(page) + ": '" + name + "', cancel");
        return std::nullopt;
    }
    note("  name dialog " + std::to_string(page) + ": '" + name + "'");
    return page == NamePage::File ? fileNameResult(name) : profileNameResult(name);
}

std::optional<std::string> Soak::runNamer(int page) {
    ++realNames_;
    namerRan_ = true;
    namer dialog(window_.get());
    dialog.setpage(page);
    dialog.setWindowState(dialog.windowState() | Qt::WindowFullScreen);
    closer_.spare = &dialog;
    // Runs inside the dialog's own event loop, once it shows.
    QTimer::singleShot(0, &dialog, [this, &dialog, page] { driveNamer(dialog, page); });
    dialog.exec();
    closer_.spare = nullptr;

    // What every closing button leaves behind: an empty name, the cursor at
    // 0, and a name only when accepted.
    const NameEntry& entry = dialog.entry();
    const std::optional<std::string>& name = dialog.name();
    if (std::any_of(entry.letters.begin(), entry.letters.end(), [](char c) { return c != 0; }) || entry.cursor != 0)
        fail("the name dialog closed with a name or cursor left behind");
    else if (name.has_value() != (dialog.result() == QDialog::Accepted))
        fail("the name dialog handed back a name after a cancel, or none after Accept");
    else if (name && !(page == NamePage::File ? isFileName(*name) : isName(*name)))
        fail("the name dialog handed back '" + *name + "'");
    return name;
}

// The operator's fingers on the real name dialog: knob turns, each taken by
// the dialog's 50 ms check, then Accept or Cancel.
void Soak::driveNamer(QDialog& dialog, int page) {
    const int steps = rng_.between(0, 24);
    std::string turns;
    for (int i = 0; i < steps; ++i) {
        const bool left = rng_.percent(60);
        int d = rng_.percent(90) ? rng_.between(1, 4) : rng_.between(5, 200);
        if (rng_.percent(left ? 40 : 30)) d = -d;
        (left ? cur1 : cur2).fetch_add(d);
        QMetaObject::invokeMethod(&dialog, "potchecker");
        turns += (left ? " L" : " R") + std::to_string(d);
    }
    const bool accept = rng_.percent(80);
    if (!accept) ++cancelledNames_;
    const char* button = page == NamePage::File ? (accept ? "Accept" : "Cancel") : (accept ? "AcceptP" : "CancelP");
    note("  real name dialog " + std::to_string(page) + ":" + turns + ", " + button);
    auto* b = dialog.findChild<QAbstractButton*>(QString::fromLatin1(button));
    if (b == nullptr) {
        fail(std::string("the name dialog has no ") + button);
        dialog.reject();
        return;
    }
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    if (dialog.isVisible()) {
        fail(std::string("the name dialog stayed open after ") + button);
        dialog.reject();
    }
}

// Mostly a stick; now and then cancelled, the media folder itself (no stick
// there) or a stick pulled after the folder was chosen.
std::optional<std::string> Soak::answerExportFolder(const std::string& start) {
    ++exportsOffered_;
    if (start != paths().media) fail("the export folder chooser starts in " + start);
    const int r = rng_.below(100);
    std::optional<std::string> folder;
    if (r < 15)
        folder = std::nullopt;
    else if (r < 25)
        folder = paths().media;
    else if (r < 28)
        folder = paths().media + "/" + kGone;
    else
        folder = paths().media + "/" + kSticks[rng_.below(2)];
    note("  export folder: " + (folder ? *folder : std::string("cancel")));
    return folder;
}

// A file exported earlier; now and then cancelled or one whose stick was
// pulled.
std::optional<std::string> Soak::answerImportFile(const std::string& start) {
    ++importsOffered_;
    if (start != paths().media) fail("the import file chooser starts in " + start);
    const std::vector<std::string> files = exportedFiles();
    const int r = rng_.below(100);
    std::optional<std::string> file;
    if (r < 3)
        file = paths().media + "/" + kGone + "/cam.kdx";
    else if (r >= 20 && !files.empty())
        file = files[static_cast<std::size_t>(rng_.below(static_cast<int>(files.size())))];
    note("  import file: " + (file ? *file : std::string("cancel")));
    return file;
}

void Soak::event(long n) {
    current_ = n;
    const int kind = rng_.below(100);
    if (opt_.restartEvery > 0 && rng_.below(static_cast<int>(opt_.restartEvery)) == 0) {
        note("restart");
        restart();
        return;
    }
    if (kind < 50) {
        if (QAbstractButton* b = visibleButton(false)) tap(b);
    } else if (kind < 56) {
        if (QAbstractButton* b = visibleButton(true)) hold(b);
    } else if (infoflag ? kind < 71 : kind < 58) {
        // Help mode is visited briefly: most controls are dead while it is on.
        if (auto* info = window_->findChild<QAbstractButton*>(QStringLiteral("BtInfo"))) {
            note(std::string("help ") + (infoflag ? "off" : "on") + where());
            QTest::mouseClick(info, Qt::LeftButton, Qt::NoModifier, info->rect().center());
        }
    } else {
        const int size = rng_.below(100);
        int detents = size < 70   ? rng_.between(1, 3)
                      : size < 90 ? rng_.between(4, 20)
                      : size < 98 ? rng_.between(21, 200)
                                  : rng_.between(201, 5000);
        if (rng_.percent(50)) detents = -detents;
        turn(rng_.percent(50) ? 1 : 2, detents);
    }
    if (n == opt_.injectAt && fakes_) {
        injectMisrouted();
    } else if (n == opt_.injectAt) {
        // A torn red gain packet, as a broken line would carry it.
        note("inject a damaged packet");
        const int fd = ::open(line_->slavePath().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        const std::uint8_t bad[] = {0x83, 0x01, 0x04, 0x43, 0x00, 0x00, 0x1F, 0x03, 0xFF};
        if (fd >= 0) {
            if (::write(fd, bad, sizeof bad) != static_cast<ssize_t>(sizeof bad)) fail("could not inject");
            ::close(fd);
        }
        drainQuiet();
    }
}

bool Soak::run() {
    long since = 0;
    for (long n = 1; n <= opt_.events && failure_.empty(); ++n) {
        event(n);
        // Repaints and other queued work; every few events is enough to
        // exercise them, and painting is most of a run's time.
        if (n % 4 == 0) QCoreApplication::processEvents();
        if (QApplication::activeModalWidget() != nullptr) closer_.closeAll();
        if (++since == 200) {
            since = 0;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        readLine(0);
        if (failure_.empty()) checkPackets();
        if (failure_.empty()) checkNetwork();
        if (failure_.empty()) checkRecords();
        eventsRun_ = n;
        if (n % 100000 == 0)
            std::fprintf(stderr, "kdx-soak: %ld events, %ld packets, %.0f s processor, %.0f MB\n", n, packets_,
                         cpuSeconds(), peakMegabytes());
    }
    if (failure_.empty()) {
        allDelivered();
        for (const DecodedPacket& p : decoder_.finish()) {
            ++packets_;
            if (!p.ok()) fail("packet " + p.describe());
        }
    }
    return failure_.empty();
}

void Soak::report(double seconds) const {
    std::printf("kdx-soak: seed %llu, %ld events, %ld packets checked, %ld restarts, %ld dialogs closed\n",
                static_cast<unsigned long long>(opt_.seed), eventsRun_, packets_, restarts_, closer_.closed);
    std::printf(
        "kdx-soak: %ld name dialogs (%ld real, %ld cancelled), %ld export and %ld import choosers, "
        "%zu files exported, %ld copies checked\n",
        names_, realNames_, cancelledNames_, exportsOffered_, importsOffered_, exportedFiles().size(), copiesChecked_);
    std::string taps;
    for (const char* control : kSetupControls) {
        const auto it = taps_.find(control);
        taps += std::string(" ") + control + " " + std::to_string(it == taps_.end() ? 0 : it->second);
    }
    std::printf("kdx-soak: taps on set-up controls:%s\n", taps.c_str());
    std::string where = " line " + std::to_string(delivered_[0]);
    if (fakes_) {
        for (const NetCamera& c : kNetCameras)
            where += ", " + destinationName(c.id) + " " + std::to_string(delivered_[static_cast<std::size_t>(c.id)]);
        const ModelCounts t = fakes_->totals();
        where += "; cameras executed " + std::to_string(t.executed) + ", refused " + std::to_string(t.refused) +
                 " (buffer full), lost " + std::to_string(t.lost) + " datagrams, answered " +
                 std::to_string(t.repeats) + " repeats; camera 5 switched off " + std::to_string(fakes_->switches()) +
                 " times";
    }
    std::printf("kdx-soak: %ld packets sent, %ld dropped whole by the panel, %ld slot id changes; received:%s\n", sent_,
                dropsTotal_, idChanges_, where.c_str());
    const double cpu = cpuSeconds();
    std::printf(
        "kdx-soak: %.1f s (%.1f s processor), %.0f events/s (%.0f per processor second), peak %.0f MB, "
        "stream digest %016llx\n",
        seconds, cpu, seconds > 0 ? static_cast<double>(eventsRun_) / seconds : 0.0,
        cpu > 0 ? static_cast<double>(eventsRun_) / cpu : 0.0, peakMegabytes(),
        static_cast<unsigned long long>(digest_));
    if (failure_.empty()) {
        std::printf("kdx-soak: passed\n");
        return;
    }
    std::printf("kdx-soak: first failure at event %ld: %s\n", current_, failure_.c_str());
    std::printf("kdx-soak: the events that led to it:\n");
    for (const std::string& line : trail_) std::printf("  %s\n", line.c_str());
    std::printf("kdx-soak: replay with --seed %llu --events %ld", static_cast<unsigned long long>(opt_.seed), current_);
    if (opt_.restartEvery > 0) std::printf(" --restart-every %ld", opt_.restartEvery);
    if (opt_.injectAt >= 0) std::printf(" --inject-fault %ld", opt_.injectAt);
    if (opt_.mixed) std::printf(" --mixed-cameras");
    std::printf("\n");
}

const char* const kUsage =
    "Usage: kdx-soak [--seed N] [--events N] [--restart-every N] [--trail N] [--inject-fault N]\n"
    "                [--mixed-cameras]\n"
    "Drives the real panel headless with a seeded random operator and checks every\n"
    "packet on the line and every record after every event.\n"
    "  --seed N           the operator's seed (default: from the clock; always printed)\n"
    "  --events N         how many events (default 10000)\n"
    "  --restart-every N  restart the panel from its autosaved files about once in\n"
    "                     N events (default 0: never)\n"
    "  --trail N          events shown before a failure (default 30)\n"
    "  --inject-fault N   put a damaged packet on the line at event N (tests the checks);\n"
    "                     with --mixed-cameras, a line camera's packet at camera 3\n"
    "  --mixed-cameras    cameras 2 and 5 over visca-ip, 3 over udp, 7 over tcp (camera\n"
    "                     models on 127.0.0.1: 2 sockets, 20 to 80 ms a command; 5\n"
    "                     loses 10 % of datagrams and is off 12 s each minute; 3's\n"
    "                     name resolves after 5 s), 1, 4 and 6 on the line; checks\n"
    "                     what each receives and that each ends with the records\n";

bool number(const char* text, long& out) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 0) return false;
    out = static_cast<long>(v);
    return true;
}

int parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--mixed-cameras") {
            o.mixed = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "kdx-soak: %s needs a value\n%s", arg.c_str(), kUsage);
            return 2;
        }
        const char* value = argv[++i];
        long v = 0;
        bool ok = true;
        if (arg == "--seed") {
            char* end = nullptr;
            errno = 0;
            o.seed = std::strtoull(value, &end, 10);
            ok = errno == 0 && end != value && *end == '\0' && value[0] != '-';
            o.seedGiven = true;
        } else if (arg == "--events") {
            ok = number(value, v);
            o.events = v;
        } else if (arg == "--restart-every") {
            ok = number(value, v) && v <= 1000000000L;
            o.restartEvery = v;
        } else if (arg == "--trail") {
            ok = number(value, v) && v <= 100000;
            o.trail = static_cast<int>(v);
        } else if (arg == "--inject-fault") {
            ok = number(value, v);
            o.injectAt = v;
        } else {
            std::fprintf(stderr, "kdx-soak: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "kdx-soak: bad value for %s: '%s'\n", arg.c_str(), value);
            return 2;
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const int early = parse(argc, argv, options);
    if (early >= 0) return early;
    if (!options.seedGiven)
        options.seed =
            static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) % 1000000007ull;

    // Never needs a display; an explicit choice in the environment still wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installFontSubstitutes();

    QElapsedTimer clock;
    clock.start();
    bool passed = false;
    {
        Soak soak(options);
        passed = soak.setUp() && soak.run();
        soak.report(static_cast<double>(clock.elapsed()) / 1000.0);
    }
    return passed ? 0 : 1;
}
