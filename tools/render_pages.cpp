// kdx-render-pages: draws the panel's pages and help texts to PNG files,
// without a screen, a camera or a serial line, so that layouts can be
// looked at and kept in the documentation.
//
//   kdx-render-pages --out docs/pictures --page 0 --page 7 --topic 4
//   kdx-render-pages --out /tmp/pages --page all --topic all --model 3 --auto-exposure
//   kdx-render-pages --out /tmp/pages --name-dialog 1 --beneath 14
//   kdx-render-pages --out docs/pictures --page 0 --screen 800x480
//   kdx-render-pages --out /tmp/pages --page 0 --tally 1=program --tally 2=preview
//   kdx-render-pages --out docs/pictures --slot 2 --absent-camera 2 --absent-camera 3
#include <fcntl.h>
#include <unistd.h>
#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "app/screenfit.h"
#include "camera/camera.h"
#include "camera/pages.h"
#include "camera/panelflags.h"
#include "camera/paths.h"
#include "ui/fonts.h"
#include "ui/info.h"
#include "ui/mainwindow.h"
#include "ui/namer.h"
#include "ui_info.h"
#include "ui_mainwindow.h"
#include "ui_namer.h"

namespace {

constexpr int kPageCount = kdx::Page::count;
constexpr int kTopicCount = 5;
constexpr int kNamePageCount = 2;
const QRect kScreen(0, 0, 480, 320);

void complain(const QString& message) { std::fprintf(stderr, "kdx-render-pages: %s\n", qPrintable(message)); }

// Saved with a palette: the pages have few colours, and the pictures are
// kept in the repository.
bool save(const QPixmap& picture, const QDir& out, const QString& name) {
    const QString path = out.filePath(name);
    const QImage image = picture.toImage().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    if (!image.save(path, "PNG", 9)) {
        complain(QStringLiteral("cannot write %1").arg(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Collects the numbers 0 to count - 1 named by an option's values ("all" for
// every one); false after reporting a value that is none of them.
bool numbers(const QStringList& values, int count, std::set<int>& into, const char* what) {
    for (const QString& value : values) {
        if (value == QLatin1String("all")) {
            for (int n = 0; n < count; ++n) into.insert(n);
            continue;
        }
        bool ok = false;
        const int n = value.toInt(&ok);
        if (!ok || n < 0 || n >= count) {
            complain(QStringLiteral("no %1 %2 (0 to %3 or all)").arg(QLatin1String(what), value).arg(count - 1));
            return false;
        }
        into.insert(n);
    }
    return true;
}

// "SLOT=program|preview|both" values of --tally into slot -> light; false
// after reporting one that is none of them.
bool tallyLights(const QStringList& values, std::map<int, kdx::TallyLight>& into) {
    for (const QString& value : values) {
        const QString state = value.section(QLatin1Char('='), 1);
        bool ok = false;
        const int slot = value.section(QLatin1Char('='), 0, 0).toInt(&ok);
        kdx::TallyLight light;
        light.program = state == QLatin1String("program") || state == QLatin1String("both");
        light.preview = state == QLatin1String("preview") || state == QLatin1String("both");
        if (!ok || slot < 1 || slot > 7 || !(light.program || light.preview)) {
            complain(QStringLiteral("--tally takes SLOT=program, SLOT=preview or SLOT=both, not %1").arg(value));
            return false;
        }
        into[slot] = light;
    }
    return true;
}

// "page-07-Exposure.png", with the inner page for the two pages that have
// one; "tally-00-BalanceMenu.png" with tally frames.
QString pageFile(int page, const QString& objectName, int inner = -1, const QString& kind = QStringLiteral("page")) {
    QString name = QStringLiteral("%1-%2-%3").arg(kind).arg(page, 2, 10, QLatin1Char('0')).arg(objectName);
    if (inner >= 0) name += QStringLiteral("-%1").arg(inner);
    return name + QStringLiteral(".png");
}

// A full-screen dialog as the panel's screen shows it: its translucent
// background and its text over the window beneath. The dialog is drawn into
// a transparent picture first, so its background keeps its alpha.
QPixmap overWindow(QWidget& window, QDialog& dialog) {
    QImage layer(kScreen.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    dialog.render(&layer, QPoint(), QRegion(kScreen));
    QPixmap picture = window.grab(kScreen);
    QPainter painter(&picture);
    painter.drawImage(QPoint(), layer);
    painter.end();
    return picture;
}

// "--screen WxH" or "--screen=WxH" among the arguments, read before the
// application exists: the scale, as the panel's --fit-screen chooses it, has
// to be set by then.
struct LargerScreen {
    QSize size;
    kdx::PanelFit fit;
};

std::optional<LargerScreen> largerScreen(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        QString value;
        if (std::strcmp(argv[i], "--screen") == 0 && i + 1 < argc)
            value = QString::fromLocal8Bit(argv[i + 1]);
        else if (std::strncmp(argv[i], "--screen=", 9) == 0)
            value = QString::fromLocal8Bit(argv[i] + 9);
        else
            continue;
        const std::optional<QSize> size = kdx::sizeFromText(value);
        if (!size || size->width() < kScreen.width() || size->height() < kScreen.height()) return std::nullopt;
        return LargerScreen{*size, kdx::fitPanel(*size)};
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    // Never needs a display; an explicit choice in the environment still wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::optional<LargerScreen> screen = largerScreen(argc, argv);
    if (screen && screen->fit.factor != 1) qputenv("QT_SCALE_FACTOR", QByteArray::number(screen->fit.factor));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kdx-render-pages"));
    kdx::installFontSubstitutes();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Renders the panel's pages, help texts and name dialog to PNG files."));
    parser.addHelpOption();
    const QCommandLineOption outOption({QStringLiteral("o"), QStringLiteral("out")},
                                       QStringLiteral("Folder for the pictures (made if missing)."),
                                       QStringLiteral("dir"), QStringLiteral("pictures"));
    const QCommandLineOption pageOption(
        {QStringLiteral("p"), QStringLiteral("page")},
        QStringLiteral(
            "Main page 0 to 28 to draw; repeat for more, or \"all\". Pages 1 and 16 are drawn once per inner page."),
        QStringLiteral("n"));
    const QCommandLineOption modelOption(QStringLiteral("model"),
                                         QStringLiteral("Camera model code 0 to 5 of the selected slot."),
                                         QStringLiteral("code"));
    const QCommandLineOption slotOption(QStringLiteral("slot"), QStringLiteral("Selected camera slot 1 to 7."),
                                        QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption autoOption(QStringLiteral("auto-exposure"),
                                        QStringLiteral("Put the selected camera in automatic exposure."));
    const QCommandLineOption helpModeOption(QStringLiteral("help-mode"),
                                            QStringLiteral("Draw the pages with help mode switched on."));
    const QCommandLineOption topicOption(
        QStringLiteral("topic"), QStringLiteral("Help dialog text 0 to 4 to draw; repeat for more, or \"all\"."),
        QStringLiteral("n"));
    const QCommandLineOption nameOption(
        QStringLiteral("name-dialog"),
        QStringLiteral("Name dialog page to draw: 0 the file name (USB export), 1 the memory name."),
        QStringLiteral("n"));
    const QCommandLineOption beneathOption(QStringLiteral("beneath"),
                                           QStringLiteral("Main page shown under the help texts and the name dialog."),
                                           QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption screenOption(
        QStringLiteral("screen"),
        QStringLiteral("Draw on a larger screen of this size, as the panel's --fit-screen shows it: scaled, centred "
                       "on black. The files are named screen-WxH-..."),
        QStringLiteral("WxH"));
    const QCommandLineOption tallyOption(
        QStringLiteral("tally"),
        QStringLiteral("Draw the pages with slot SLOT's camera on air: SLOT=program, SLOT=preview or SLOT=both; "
                       "repeat for more slots. The pictures are then named tally-NN-NAME.png."),
        QStringLiteral("slot=state"));
    parser.addOptions({outOption, pageOption, modelOption, slotOption, autoOption, helpModeOption, topicOption,
                       nameOption, beneathOption, screenOption, tallyOption});
    const QCommandLineOption absentOption(
        QStringLiteral("absent-camera"),
        QStringLiteral(
            "Draw only the page beneath with the slots of this VISCA id 1 to 7 as while their network camera "
            "does not answer; repeat for more."),
        QStringLiteral("id"));
    parser.addOption(absentOption);
    parser.process(app);
    if (parser.isSet(screenOption) && !screen) {
        complain(QStringLiteral("--screen takes WxH, at least 480x320"));
        return 2;
    }

    std::set<int> pagesToDraw;
    std::set<int> topicsToDraw;
    std::set<int> namePagesToDraw;
    std::set<int> beneath;
    if (!numbers(parser.values(pageOption), kPageCount, pagesToDraw, "main page") ||
        !numbers(parser.values(topicOption), kTopicCount, topicsToDraw, "help text") ||
        !numbers(parser.values(nameOption), kNamePageCount, namePagesToDraw, "name dialog page") ||
        !numbers({parser.value(beneathOption)}, kPageCount, beneath, "main page") || beneath.size() != 1)
        return 2;
    std::set<int> absent;
    for (const QString& id : parser.values(absentOption)) {
        bool idOk = false;
        const int n = id.toInt(&idOk);
        if (!idOk || n < 1 || n > 7) {
            complain(QStringLiteral("--absent-camera takes 1 to 7"));
            return 2;
        }
        absent.insert(n);
    }
    if (pagesToDraw.empty() && topicsToDraw.empty() && namePagesToDraw.empty() && absent.empty())
        for (int n = 0; n < kPageCount; ++n) pagesToDraw.insert(n);

    bool ok = true;
    const int slot = parser.value(slotOption).toInt(&ok);
    if (!ok || slot < 1 || slot > 7) {
        complain(QStringLiteral("--slot takes 1 to 7"));
        return 2;
    }
    std::map<int, kdx::TallyLight> tally;
    if (!tallyLights(parser.values(tallyOption), tally)) return 2;
    int model = -1;
    if (parser.isSet(modelOption)) {
        model = parser.value(modelOption).toInt(&ok);
        if (!ok || model < 0 || model > 5) {
            complain(QStringLiteral("--model takes 0 to 5"));
            return 2;
        }
    }

    QDir out(parser.value(outOption));
    if (!QDir().mkpath(out.path())) {
        complain(QStringLiteral("cannot make %1").arg(out.path()));
        return 1;
    }

    // The window must not read or write anybody's saved settings, and its
    // VISCA stream goes nowhere.
    QTemporaryDir home;
    if (!home.isValid()) {
        complain(QStringLiteral("no temporary folder"));
        return 1;
    }
    kdx::paths().home = home.path().toStdString();
    kdx::paths().media = home.path().toStdString();
    kdx::PortChoice port;
    port.fd = ::open("/dev/null", O_WRONLY);
    if (port.fd < 0) {
        std::perror("/dev/null");
        return 1;
    }
    // Tally comes from a file naming the slots' cameras and no source: the
    // state is set below, as a message would set it.
    if (!tally.empty()) {
        port.tally = home.filePath(QStringLiteral("tally")).toStdString();
        std::ofstream file(port.tally);
        for (const auto& entry : tally) file << "cam " << entry.first << " tsl " << entry.first << "\n";
    }

    // The picture as the screen shows it: on a larger one, the panel's
    // scaled picture on its area, black around it.
    const auto save = [&screen](const QPixmap& panel, const QDir& folder, const QString& name) {
        if (!screen) return ::save(panel, folder, name);
        QPixmap whole(screen->size);
        whole.fill(Qt::black);
        QPainter painter(&whole);
        painter.drawPixmap(screen->fit.area, panel);
        painter.end();
        return ::save(whole, folder,
                      QStringLiteral("screen-%1x%2-").arg(screen->size.width()).arg(screen->size.height()) + name);
    };

    auto window = std::make_unique<kdx::MainWindow>(port);
    window->setFixedSize(480, 320);
    window->show();
    Ui::MainWindow* form = window->form();

    // Select the slot as a tap would, then apply the chosen record settings
    // and refresh everything from them.
    kdx::CameraSlots& cameras = window->cameraSlots();
    cameras.select(slot);
    kdx::Camera& cam = cameras.setcamera();
    if (model >= 0) cam.model = model;
    if (parser.isSet(autoOption)) cam.exposuremode = true;
    window->outputoptions();
    window->updateui(kdx::RefreshArea::Whole, false);
    for (const auto& entry : tally)
        window->tally()->applyTsl(kdx::TallyReport{entry.first, entry.second.program, entry.second.preview});
    if (!tally.empty()) window->updateval();  // the tick that shows them
    if (parser.isSet(helpModeOption)) {
        kdx::infoflag = true;
        window->updateui(kdx::RefreshArea::Help, false);
    }

    const auto drawPage = [&](int page) {
        cam.page = page;
        window->showPage(page);
        window->updateui(kdx::RefreshArea::SideButtons, false);  // side button highlight of the shown group
        // A text cursor caught mid-blink says nothing about the page.
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        QApplication::processEvents();
        const QString name = form->stackedWidget->currentWidget()->objectName();
        QStackedWidget* inner = page == kdx::Page::OutputFormat ? form->OutputTree
                                : page == kdx::Page::FavList    ? form->FunctionList
                                                                : nullptr;
        const QString kind = tally.empty() ? QStringLiteral("page") : QStringLiteral("tally");
        if (inner == nullptr) return save(window->grab(), out, pageFile(page, name, -1, kind));
        bool all = true;
        for (int n = 0; n < inner->count(); ++n) {
            inner->setCurrentIndex(n);
            QApplication::processEvents();
            all = save(window->grab(), out, pageFile(page, name, n, kind)) && all;
        }
        inner->setCurrentIndex(0);
        return all;
    };

    bool allSaved = true;
    for (int page : pagesToDraw) allSaved = drawPage(page) && allSaved;

    // The dialogs are drawn over this page, as the panel shows them.
    if (!topicsToDraw.empty() || !namePagesToDraw.empty()) {
        cam.page = *beneath.begin();
        window->showPage(cam.page);
        window->updateui(kdx::RefreshArea::SideButtons, false);
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        QApplication::processEvents();
    }

    for (int topic : topicsToDraw) {
        // As on the panel: the dialog on the main window, full screen. The
        // headless screen is larger than the panel's, so keep its corner.
        kdx::Info dialog(window.get());
        dialog.settext(topic);
        dialog.setWindowState(dialog.windowState() | Qt::WindowFullScreen);
        dialog.show();
        QApplication::processEvents();
        const QString title = dialog.form()->stackedWidget->currentWidget()->objectName();
        const QString file = QStringLiteral("help-%1-%2.png").arg(topic).arg(title);
        allSaved = save(overWindow(*window, dialog), out, file) && allSaved;
        dialog.hide();
    }

    if (!absent.empty()) {
        // The camera bar as the refresh draws it while those cameras do not
        // answer: the same style function, fed what the network would say.
        cam.page = *beneath.begin();
        window->showPage(cam.page);
        window->updateui(kdx::RefreshArea::Whole, false);
        QPushButton* const bar[7] = {form->CameraA, form->CameraB, form->CameraC, form->CameraD,
                                     form->CameraE, form->CameraF, form->CameraG};
        QString ids;
        for (int n = 1; n <= 7; ++n) {
            kdx::SlotLook look;
            look.absent = absent.count(cameras.pull(n).id) != 0;
            bar[n - 1]->setStyleSheet(kdx::cameraButtonStyle(n == slot, look));
        }
        for (int id : absent) ids += QStringLiteral("-%1").arg(id);
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        QApplication::processEvents();
        allSaved = save(window->grab(), out, QStringLiteral("camera-absent%1.png").arg(ids)) && allSaved;
    }

    for (int namePage : namePagesToDraw) {
        kdx::namer dialog(window.get());
        dialog.setpage(namePage);
        dialog.setWindowState(dialog.windowState() | Qt::WindowFullScreen);
        dialog.show();
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        QApplication::processEvents();
        const QString title = dialog.form()->stackedWidget->currentWidget()->objectName();
        const QString file = QStringLiteral("name-%1-%2.png").arg(namePage).arg(title);
        allSaved = save(overWindow(*window, dialog), out, file) && allSaved;
        dialog.hide();
    }

    window.reset();
    ::close(port.fd);
    return allSaved ? 0 : 1;
}
