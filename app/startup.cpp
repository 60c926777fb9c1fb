#include "app/startup.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>

#include "app/encoder.h"
#include "app/gpio.h"
#include "app/options.h"
#include "app/pins.h"
#include "app/simknobs.h"
#include "camera/paths.h"
#include "ui/fonts.h"
#include "ui/mainwindow.h"

namespace kdx {

int argcactual = 0;
int final = 0;

namespace {

Options options;
SimulatedGpio simulatedGpio;

[[noreturn]] void threadFailed(int error) {
    std::printf("it broke on thread: %d", error);
    std::fflush(stdout);
    std::exit(-1);
}

// Simulation without --serial: a pseudo-terminal carries the VISCA stream.
// A reader who never comes, or goes away, only fills the link's queue.
int openSimulationLine() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("kdx: pseudo-terminal");
        std::exit(-1);
    }
    std::printf("VISCA stream on %s (read it with: od -An -tx1 -v -w1 < %s)\n", ptsname(master), ptsname(master));
    std::fflush(stdout);
    return master;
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
    // A simulation's home folder is made when missing; the Pi's is the
    // system's (the window makes the folders below it in every mode).
    if (options.simulate) QDir().mkpath(QString::fromStdString(p.home));
}

}  // namespace

void* user(void* argv) {
    // The panel draws no OpenGL; under X, Qt's GL probe alone costs a third
    // of the start-up and tens of megabytes. Only the xcb platform reads it.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(argcactual, static_cast<char**>(argv));
    installFontSubstitutes();
    if (!options.simulate) QApplication::setOverrideCursor(QCursor(Qt::BlankCursor));

    PortChoice port;
    port.path = options.serial;
    port.cameras = options.cameras;
    port.camerasGiven = options.camerasGiven;
    if (options.simulate && !options.serialGiven) port.fd = openSimulationLine();
    MainWindow window(port);
    if (options.simulate) {
        window.setFixedSize(480, 320);
        window.show();
        app.installEventFilter(new SimulatedKnobs(simulatedGpio, &window));
    } else {
        window.showFullScreen();
    }

    pthread_t thread;
    int rc = pthread_create(&thread, nullptr, enc1, reinterpret_cast<void*>(1));
    if (rc != 0) threadFailed(rc);
    rc = pthread_create(&thread, nullptr, enc2, reinterpret_cast<void*>(1));
    if (rc != 0) threadFailed(rc);

    final = app.exec();
    pthread_exit(nullptr);
}

int panelMain(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    switch (parseOptions(arguments, options)) {
    case ParseResult::ExitOk: return 0;
    case ParseResult::ExitError: return 2;
    case ParseResult::Run: break;
    }
    preparePaths();

    static LibgpiodGpio hardwareGpio(options.gpiochip);
    useGpioBackend(options.simulate ? static_cast<GpioBackend*>(&simulatedGpio) : &hardwareGpio);

    wiringPiSetup();
    pinMode(kLeftPhaseA, INPUT);
    pinMode(kLeftPhaseB, INPUT);
    pinMode(kHighOutputB, OUTPUT);
    pinMode(kHighOutputA, OUTPUT);
    pinMode(kRightPhaseA, INPUT);
    pinMode(kRightPhaseB, INPUT);
    digitalWrite(kHighOutputA, HIGH);
    digitalWrite(kHighOutputB, HIGH);
    argcactual = argc;

    pthread_t thread;
    const int rc = pthread_create(&thread, nullptr, user, argv);
    if (rc != 0) threadFailed(rc);
    pthread_exit(nullptr);
}

}  // namespace kdx
