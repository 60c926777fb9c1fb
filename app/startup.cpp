#include "app/startup.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/encoder.h"
#include "app/gpio.h"
#include "app/options.h"
#include "app/pins.h"
#include "app/screenfit.h"
#include "app/servicenotify.h"
#include "app/simknobs.h"
#include "app/stopsignals.h"
#include "camera/paths.h"
#include "ui/fonts.h"
#include "ui/mainwindow.h"

namespace kdx {

namespace {

Options options;
SimulatedGpio simulatedGpio;
// Never destroyed: its edge threads read the pins until the process ends.
LibgpiodGpio* hardwareGpio = nullptr;

// What the stop gives the line to take the last packets.
constexpr int kDrainMs = 2000;
// What the stop gives the disk to take the last files: with the line's 2 s
// it stays well inside systemd's stop timeout (TimeoutStopSec, 90 s), after
// which the process would be killed with nothing said.
constexpr int kSaveMs = 75000;

struct UserThreadArguments {
    int argc;
    char** argv;
};

[[noreturn]] void threadFailed(int error) {
    std::printf("it broke on thread: %d", error);
    std::fflush(stdout);
    std::exit(-1);
}

// Simulation without --serial: a pseudo-terminal carries the VISCA stream.
// A reader who never comes, or goes away, only fills the link's queue.
int openSimulationLine(std::string& name) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("kdx: pseudo-terminal");
        std::exit(-1);
    }
    name = ptsname(master);
    std::printf("VISCA stream on %s (read it with: od -An -tx1 -v -w1 < %s)\n", name.c_str(), name.c_str());
    std::fflush(stdout);
    return master;
}

// Qt's platform comes from -platform NAME (one or two dashes) or
// QT_QPA_PLATFORM; without either, the default needs a display server.
bool platformChosen(int argc, char** argv) {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return true;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return true;
    return false;
}

// The platform Qt will load, with its options: the last -platform NAME, else
// QT_QPA_PLATFORM.
QString platformSpec(int argc, char** argv) {
    QString spec = qEnvironmentVariable("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            spec = QString::fromLocal8Bit(argv[i + 1]);
    return spec;
}

// --fit-screen: the scale has to be chosen before the application exists
// (Qt reads it once), so the frame buffer is asked for its size directly.
// Returns the screen's size when the panel is to be placed on part of it.
std::optional<QSize> chooseScale(int argc, char** argv) {
    if (!options.fitScreen || options.simulate) return std::nullopt;
    const std::optional<QSize> screen = framebufferSize(platformSpec(argc, argv));
    if (!screen) {
        std::fprintf(stderr, "kdx: --fit-screen works on the linuxfb screen only; the panel is drawn as it is\n");
        return std::nullopt;
    }
    if (*screen == kPanelSize || screen->width() < kPanelSize.width() || screen->height() < kPanelSize.height())
        return std::nullopt;
    const PanelFit fit = fitPanel(*screen);
    // Set even when it is 1: the placement counts on exactly this factor.
    qputenv("QT_SCALE_FACTOR", QByteArray::number(fit.factor));
    std::fprintf(stderr, "kdx: screen %d x %d: the panel is drawn at %g times its size, centred\n", screen->width(),
                 screen->height(), fit.factor);
    return screen;
}

bool displayAvailable(int argc, char** argv) {
    return platformChosen(argc, argv) || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// What the service's status line says, from the window's slots and links;
// nothing here waits for another thread.
ServiceFacts serviceFacts(MainWindow& window, const std::string& lineName) {
    ServiceFacts facts;
    facts.line = lineName;
    facts.lineLost = window.link().lost();
    for (int n = 1; n <= 7; ++n) facts.slotIds.push_back(window.cameraSlots().pull(n).id);
    if (window.network() != nullptr) {
        facts.networkIds = window.network()->ids();
        facts.notAnswering = window.network()->notAnswering();
    }
    return facts;
}

// The way out, whether a stop signal ended the event loop or the window was
// closed: the 30 s autosave at once, at most kSaveMs for the files (queued
// with whatever was still being written), then at most kDrainMs for the line.
void saveAndDrain(std::unique_ptr<MainWindow>& window) {
    notifyService("STOPPING=1");
    window->autosave();
    const bool saved = window->fileWriter().flush(std::chrono::milliseconds(kSaveMs));
    const bool sent = window->link().finish(kDrainMs);
    if (saved) {
        // What the writes came to (a failure's line on standard error) waits
        // as queued calls the ended loop will not run.
        QCoreApplication::sendPostedEvents(window.get(), QEvent::MetaCall);
        window.reset();
    } else {
        // The writer is stuck in the disk: the window is left to the exit, which
        // follows at once. Every file is replaced whole or not at all, so an
        // unfinished one keeps its last state.
        std::fprintf(stderr, "kdx: stopping: the files were not all written within %d s; the rest is lost\n",
                     kSaveMs / 1000);
        static_cast<void>(window.release());
    }
    if (!sent)
        std::fprintf(stderr, "kdx: stopping: the line did not take every packet within %d s; the rest is dropped\n",
                     kDrainMs / 1000);
}

int runPanel(int argc, char** argv) {
    // The panel draws no OpenGL; under X, Qt's GL probe alone costs a third
    // of the start-up and tens of megabytes. Only the xcb platform reads it.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
    const std::optional<QSize> largerScreen = chooseScale(argc, argv);
    QApplication app(argc, argv);
    if (largerScreen) app.installEventFilter(new PanelPlacement(fitPanel(*largerScreen).scaledArea(), &app));
    // Before any thread of the panel's own starts (see StopSignals).
    StopSignals stopSignals;
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &app, [](int signal) {
        std::fprintf(stderr, "kdx: %s: saving and stopping\n", strsignal(signal));
        QCoreApplication::exit(0);
    });
    installFontSubstitutes();
    if (!options.simulate) QApplication::setOverrideCursor(QCursor(Qt::BlankCursor));

    PortChoice port;
    port.path = options.serial;
    port.cameras = options.cameras;
    port.camerasGiven = options.camerasGiven;
    port.tally = options.tally;
    port.tallyGiven = options.tallyGiven;
    std::string lineName = options.serial;
    if (options.simulate && !options.serialGiven) {
        port.fd = openSimulationLine(lineName);
        lineName += " (simulation)";
    }
    auto window = std::make_unique<MainWindow>(port);
    notifyReadyAfterFirstFrame(window.get());
    if (options.simulate) {
        window->setFixedSize(480, 320);
        window->show();
        app.installEventFilter(new SimulatedKnobs(simulatedGpio, window.get()));
    } else {
        window->showFullScreen();
    }
    Watchdog watchdog;
    ServiceStatus serviceStatus([&window, lineName] { return serviceFacts(*window, lineName); });

    pthread_t thread;
    int rc = pthread_create(&thread, nullptr, enc1, reinterpret_cast<void*>(1));
    if (rc != 0) threadFailed(rc);
    rc = pthread_create(&thread, nullptr, enc2, reinterpret_cast<void*>(1));
    if (rc != 0) threadFailed(rc);

    const std::string gpio = options.simulate ? "simulated" : hardwareGpio->describe();
    std::fprintf(stderr, "kdx: %s started: line %s, home %s, media %s, GPIO %s, screen %s\n", kVersionLabel,
                 lineName.c_str(), paths().home.c_str(), paths().media.c_str(), gpio.c_str(),
                 qPrintable(QGuiApplication::platformName()));

    const int status = app.exec();
    saveAndDrain(window);
    return status;
}

void preparePaths() {
    Paths& p = paths();
    p.media = options.media;
    if (options.homeGiven || !options.simulate) {
        p.home = options.home;
    } else {
        // Off the Pi the panel keeps its files under the user's data folder.
        QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
        p.home = (base + QStringLiteral("/kdx/home")).toStdString();
    }
}

// A home chosen by --home, or a simulation's, must take the saves: a panel
// that would run for hours and save nothing stops at once instead. Without
// options the Pi's /home/pi is the system's, as it always was.
bool homeUsable() {
    if (!options.homeGiven && !options.simulate) return true;
    const std::string problem = homeUnusable(paths());
    if (problem.empty()) return true;
    std::fprintf(stderr, "kdx: %s\n", problem.c_str());
    return false;
}

}  // namespace

void* user(void* arguments) {
    const auto* a = static_cast<const UserThreadArguments*>(arguments);
    const int status = runPanel(a->argc, a->argv);
    // The knob threads wait for edges for good: the process ends here.
    std::fflush(stdout);
    std::exit(status);
}

int panelMain(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    switch (parseOptions(arguments, options)) {
    case ParseResult::ExitOk: return 0;
    case ParseResult::ExitError: return 2;
    case ParseResult::Run: break;
    }
    if (options.simulate && !displayAvailable(argc, argv)) {
        std::fprintf(stderr,
                     "kdx: no display for the simulation (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset): "
                     "add -platform offscreen to run without a window, or run tools/simulate.sh\n");
        return 2;
    }
    // Every thread started from here on inherits the mask.
    blockStopSignals();
    preparePaths();
    if (!homeUsable()) return kExitHomeUnusable;

    hardwareGpio = new LibgpiodGpio(options.gpiochip);
    useGpioBackend(options.simulate ? static_cast<GpioBackend*>(&simulatedGpio) : hardwareGpio);

    wiringPiSetup();
    pinMode(kLeftPhaseA, INPUT);
    pinMode(kLeftPhaseB, INPUT);
    pinMode(kHighOutputB, OUTPUT);
    pinMode(kHighOutputA, OUTPUT);
    pinMode(kRightPhaseA, INPUT);
    pinMode(kRightPhaseB, INPUT);
    digitalWrite(kHighOutputA, HIGH);
    digitalWrite(kHighOutputB, HIGH);

    // The application object keeps a reference to argc: it lives as long as the process.
    static UserThreadArguments userArguments{argc, argv};
    pthread_t thread;
    const int rc = pthread_create(&thread, nullptr, user, &userArguments);
    if (rc != 0) threadFailed(rc);
    pthread_exit(nullptr);
}

}  // namespace kdx
