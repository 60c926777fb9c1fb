// Construction of the main window, in the panel's fixed start-up order, and
// the few window operations that belong to no screen area.
#include "ui/mainwindow.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "camera/address.h"
#include "camera/panelflags.h"
#include "control/knobs.h"
#include "ui_mainwindow.h"

namespace kdx {

namespace {
constexpr int kTickMs = 50;         // the knobs are read this often (updateval)
constexpr int kAutosaveMs = 30000;  // every record and the names written this often
}  // namespace

MainWindow::MainWindow(const PortChoice& port, QWidget* parent)
    : QMainWindow(parent),
      favourites_(),
      commands_(slots_, packets_, router_, *this),
      dispatch_(slots_, commands_, favourites_, *this),
      panelDialogs_(this),
      admin_(slots_, commands_, *this),
      writer_([this](std::function<void()> done) {
          QMetaObject::invokeMethod(this, std::move(done), Qt::QueuedConnection);
      }),
      memories_(slots_, commands_, *this, panelDialogs_, dispatch_, admin_, writer_) {
    // The packet templates, the model tables and the favourites' default
    // bindings (shutter, gain, red gain, blue gain) are members built above.
    slots_.select(1);

    ui = new Ui::MainWindow;

    int fd = port.fd;
    if (fd < 0) {
        fd = openport(port.path);
        if (fd < 0) {
            std::fprintf(stderr, "%s\n", porterror(port.path, errno).c_str());
            std::exit(-1);
        }
        link_.setPath(port.path);  // a replugged adapter is opened again
    }
    configureport(fd);
    link_.setFd(fd);
    // Runs on the link's writer thread; the push belongs to this one.
    link_.setReconnected([this] {
        QMetaObject::invokeMethod(
            this, [this] { pushAllSlots(); }, Qt::QueuedConnection);
    });
    router_.setObserver(port.observer);
    if (!port.cameras.empty()) network_ = NetworkCameras::fromFile(port.cameras, port.camerasGiven, port.resolver);
    if (network_) {
        router_.setNetwork(network_.get());
        network_->setCameraBack([this](int id) {
            QMetaObject::invokeMethod(
                this, [this, id] { pushCamera(id); }, Qt::QueuedConnection);
        });
        // The slot buttons show which cameras answer; the network thread
        // only asks for the refresh.
        network_->setAnsweringChanged([this](int) {
            QMetaObject::invokeMethod(
                this, [this] { slotLooksChanged(); }, Qt::QueuedConnection);
        });
    }

    startTally(port);

    ui->setupUi(this);
    connectFormatButtons();
    showPage(Page::BalanceMenu);
    ui->Camerabar->setCurrentIndex(0);
    slots_.select(1);

    auto* tick = new QTimer(this);
    tick->setTimerType(Qt::PreciseTimer);  // the default's slack stretches a tick to 51 ms
    connect(tick, &QTimer::timeout, this, &MainWindow::updateval);
    tick->start(kTickMs);

    auto* save = new QTimer(this);
    connect(save, &QTimer::timeout, this, &MainWindow::autosave);
    save->start(kAutosaveMs);

    Camera* const records[7] = {camA, camB, camC, camD, camE, camF, camG};
    for (int n = 1; n <= 7; ++n) slots_.initcamera(records[n - 1], n);

    recall();
    if (lamps_) lamps_->push(0, TallyLamps::Clock::now());  // a lamp left on by a former run goes off
    outputoptions();
    updateui(RefreshArea::Whole, false);
}

MainWindow::~MainWindow() {
    // Everything handed over is written before the window goes; completions
    // still queued for it are dropped with it.
    writer_.wait();
    delete ui;
}

void MainWindow::updateval() {
    dispatch_.updateval();
    tallyTick();
}

void MainWindow::startTally(const PortChoice& port) {
    if (port.tally.empty()) return;
    const TallyFile file = readTallyFile(port.tally, port.tallyGiven);
    for (const std::string& error : file.errors) std::fprintf(stderr, "%s\n", error.c_str());
    if (file.cameras.empty() && file.sources.empty()) return;
    const std::vector<int> networkIds = network_ ? network_->ids() : std::vector<int>();
    tally_ = std::make_unique<TallyState>(file.cameras);
    lamps_ = std::make_unique<TallyLamps>(packets_, router_, file.cameras, networkIds, port.lampRepeatMs);
    if (!file.sources.empty()) tallyReceiver_ = std::make_unique<TallyReceiver>(*tally_, file, port.tallyTiming);
}

void MainWindow::slotLooksChanged() {
    // Help mode paints the camera bar blue; leaving it redraws the bar.
    if (!infoflag) updateui(RefreshArea::CameraBar, false);
}

void MainWindow::tallyTick() {
    if (!tally_) return;
    const TallyLamps::Clock::time_point now = TallyLamps::Clock::now();
    const unsigned generation = tally_->generation();
    if (generation != tallySeen_) {
        tallySeen_ = generation;
        lights_ = tally_->lights();
        slotLooksChanged();
        lamps_->update(lights_, now);
    }
    lamps_->repeat(now);
}

void MainWindow::autosave() { memories_.autosave(); }

void MainWindow::recall() { memories_.recall(); }

void MainWindow::pushAllSlots() { pushSlots(0); }

void MainWindow::pushCamera(int id) { pushSlots(id); }

void MainWindow::pushSlots(int id) {
    const int selected = slots_.selected();
    for (int n = 1; n <= 7; ++n) {
        slots_.select(n);
        if (id == 0 || slots_.setcamera().address == addressByte(id)) commands_.block485();
    }
    slots_.select(selected);
    if (lamps_) lamps_->push(id, TallyLamps::Clock::now());
    updateui(RefreshArea::Whole, false);  // the push refreshed areas with other slots' values
}

void MainWindow::showFocus(int position) {
    const QString text = QString::number(position);
    ui->Focus->setText(text);
    ui->Focus_2->setText(text);
}

void MainWindow::showZoom(int position) {
    const QString text = QString::number(position);
    ui->Zoom->setText(text);
    ui->Zoom_2->setText(text);
}

void MainWindow::showPage(int page) { ui->stackedWidget->setCurrentIndex(page); }

void MainWindow::showAndRemember(int page) {
    showPage(page);
    slots_.setcamera().page = page;
}

void MainWindow::showLabelEdit(const std::string& text) { ui->CamLabel->setText(QString::fromStdString(text)); }

void MainWindow::showIdEdit(int id) { ui->CamID->setText(QString::number(id)); }

void MainWindow::setStyle(QWidget* w, const QString& style) {
    // Re-applying a style sheet re-polishes the widget, which is slow on the
    // Pi; skip it when nothing would change.
    if (w->styleSheet() != style) w->setStyleSheet(style);
}

void MainWindow::trig() { commands_.trig(); }

}  // namespace kdx
