/*
 * Reads the command line into Options before any Qt application object exists. withoutQtArguments
 * first removes the arguments Qt's application classes consume, so QCommandLineParser sees only
 * the panel's own options. parseOptions then prints help, the version or an error itself and tells
 * the caller whether to run, exit cleanly or exit with an error.
 */
#include "app/options.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>

namespace kdx {

namespace {

// QCommandLineParser::helpText() takes the program name from the application
// object, which does not exist yet when the options are read (it is created
// later, on the user-interface thread), so the help is laid out here.
QString helpText(const QString& program, const QString& description, const QList<QCommandLineOption>& list) {
    QStringList names;
    int width = 0;
    for (const QCommandLineOption& o : list) {
        QStringList forms;
        // One dash for single-letter names and two for longer ones, then the value name; e.g.
        // serial with value name path becomes "--serial <path>", and width keeps the longest such
        // text.
        for (const QString& n : o.names()) forms << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
        QString text = forms.join(QStringLiteral(", "));
        if (!o.valueName().isEmpty()) text += QStringLiteral(" <") + o.valueName() + QLatin1Char('>');
        width = qMax(width, text.size());
        names << text;
    }
    QString out = QStringLiteral("Usage: %1 [options]\n%2\n\nOptions:\n").arg(program, description);
    for (int i = 0; i < list.size(); ++i)
        out += QStringLiteral("  ") + names[i].leftJustified(width + 2) + list[i].description() + QLatin1Char('\n');
    return out;
}

// Arguments the application object takes for itself (Qt 5's QCoreApplication,
// QGuiApplication, QApplication and the xcb platform), with or without a
// second dash; those with a value take the next argument, or "=value".
struct QtArgument {
    const char* name;
    // Whether the argument takes a value, either as the next argument or after '='.
    bool value;
};
constexpr QtArgument kQtArguments[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowtitle", true},
    {"qwindowicon", true},
    {"display", true},
    {"geometry", true},
    {"title", true},
    {"icon", true},
    {"style", true},
    {"stylesheet", true},
    {"session", true},
    {"qmljsdebugger", true},
    {"reverse", false},
    {"widgetcount", false},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
    {"testability", false},
};

}  // namespace

QStringList withoutQtArguments(const QStringList& arguments) {
    QStringList out;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // A "--" after the program name ends the options; it and everything after it are passed on
        // unchanged, so the parser still sees it.
        if (i > 0 && arg == QLatin1String("--")) {  // the rest are not options
            out << arguments.mid(i);
            break;
        }
        // The program name and anything not starting with '-' pass through, including the value
        // that follows one of the panel's own options.
        if (i == 0 || !arg.startsWith(QLatin1Char('-'))) {
            out << arg;
            continue;
        }
        // One or two leading dashes are stripped, so -platform and --platform match the same
        // entry.
        QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        const int equals = name.indexOf(QLatin1Char('='));
        const bool inlineValue = equals >= 0;
        // An inline '=value' is cut off before the name is matched; e.g. --platform=offscreen
        // gives the name platform and the whole argument is dropped.
        if (inlineValue) name.truncate(equals);
        bool qt = false;
        for (const QtArgument& q : kQtArguments) {
            // A flag written with '=value' does not count as Qt's, so e.g. -sync=1 stays in the
            // list and the parser reports it as unknown.
            if (name != QLatin1String(q.name) || (inlineValue && !q.value)) continue;
            qt = true;
            // A valued Qt option without '=' also drops the next argument; if it was the last one,
            // the index just passes the end and the loop stops.
            if (q.value && !inlineValue) ++i;  // its value goes with it
            break;
        }
        if (!qt) out << arg;
    }
    return out;
}

ParseResult parseOptions(const QStringList& arguments, Options& options) {
    QCommandLineParser parser;
    const QString description =
        QStringLiteral("KDX camera remote-control panel: drives up to seven PTZ cameras over VISCA on RS-485.");
    const QCommandLineOption help(QStringList{"h", "help"}, QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringList{"v", "version"}, QStringLiteral("Show the version label and exit."));
    const QCommandLineOption serial(QStringLiteral("serial"),
                                    QStringLiteral("Write the VISCA stream to this tty instead of /dev/ttyS0."),
                                    QStringLiteral("path"));
    const QCommandLineOption home(QStringLiteral("home"),
                                  QStringLiteral("Folder that stands for /home/pi (autosave, user memories)."),
                                  QStringLiteral("dir"));
    const QCommandLineOption media(QStringLiteral("media"),
                                   QStringLiteral("Folder that stands for /media/pi (USB sticks)."),
                                   QStringLiteral("dir"));
    const QCommandLineOption gpiochip(
        QStringLiteral("gpiochip"),
        QStringLiteral("GPIO chip carrying the header lines, by name, path or label (default: the "
                       "chip labelled pinctrl-bcm2835, pinctrl-bcm2711 or pinctrl-rp1, "
                       "else gpiochip0)."),
        QStringLiteral("chip"));
    const QCommandLineOption cameras(
        QStringLiteral("cameras"),
        QStringLiteral("Cameras file: which camera ids are reached over the network (default "
                       "/etc/kdx/cameras; without it every camera is on the serial line)."),
        QStringLiteral("file"));
    const QCommandLineOption tally(
        QStringLiteral("tally"),
        QStringLiteral("Tally file: where tally comes from and which camera ids it stands for (default "
                       "/etc/kdx/tally; without it no tally and no listening socket)."),
        QStringLiteral("file"));
    const QCommandLineOption simulate(
        QStringLiteral("simulate"),
        QStringLiteral("Run off the Pi: a normal window with the pointer, knobs turned from the keyboard "
                       "and the mouse wheel, and the VISCA stream on a pseudo-terminal unless --serial is given."));
    const QCommandLineOption fitScreen(
        QStringLiteral("fit-screen"),
        QStringLiteral("On a linuxfb screen larger than 480 x 320, draw the panel at the largest whole or half "
                       "size that fits (1.5 on 800 x 480, 2 on 1280 x 720), centred on black."));
    // This list sets both the options the parser accepts and the order in which help shows them.
    const QList<QCommandLineOption> all{help,     version, serial, home,      media,
                                        gpiochip, cameras, tally,  fitScreen, simulate};
    parser.addOptions(all);
    // "-bogus" is reported as one unknown option, not as six unknown letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);

    // The parser sees the filtered list, while the help below still takes the program name from
    // the unfiltered first argument.
    if (!parser.parse(withoutQtArguments(arguments))) {
        std::fprintf(stderr, "kdx: %s See --help.\n", qPrintable(parser.errorText()));
        return ParseResult::ExitError;
    }
    if (parser.isSet(help)) {
        // fileName strips the directory, so "/usr/bin/kdx" prints as "kdx"; an empty list also
        // falls back to "kdx".
        const QString program = arguments.isEmpty() ? QStringLiteral("kdx") : QFileInfo(arguments.first()).fileName();
        std::fputs(qPrintable(helpText(program, description, all)), stdout);
        std::fputs(
            "\nSimulated knobs (with --simulate): left knob Q (up) / A (down), right knob P (up) / L (down),\n"
            "or the mouse wheel over the left or right half of the window.\n"
            "Qt's own options (-platform, -plugin, -qwindowgeometry, -style, ...) go to Qt.\n"
            "\nExit status:\n"
            "  0    stopped by SIGTERM, SIGINT or SIGHUP, or the window was closed, after saving\n"
            "  2    a wrong option, or a simulation without a display\n"
            "  73   the home folder (--home, or a simulation's) cannot be made or written\n"
            "  255  the serial port cannot be opened or is not a terminal, or a thread cannot be started\n",
            stdout);
        return ParseResult::ExitOk;
    }
    if (parser.isSet(version)) {
        std::printf("%s\n", kVersionLabel);
        return ParseResult::ExitOk;
    }
    // Positional arguments are refused, including anything passed after "--".
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "kdx: unexpected argument '%s'\n", qPrintable(parser.positionalArguments().first()));
        return ParseResult::ExitError;
    }
    // An empty folder would put the panel's files in the root folder, an
    // empty chip would silently mean the default one.
    for (const QCommandLineOption* o : {&home, &media, &gpiochip, &cameras, &tally}) {
        if (parser.isSet(*o) && parser.value(*o).isEmpty()) {
            // Each option in this check has a single name, so the first name is the one the user
            // typed.
            std::fprintf(stderr, "kdx: --%s needs a value, not an empty one\n", qPrintable(o->names().first()));
            return ParseResult::ExitError;
        }
    }
    // The Given flags record that an option was set even when its value equals the default, e.g.
    // --serial /dev/ttyS0.
    if (parser.isSet(serial)) {
        options.serial = parser.value(serial).toStdString();
        options.serialGiven = true;
    }
    if (parser.isSet(home)) {
        options.home = parser.value(home).toStdString();
        options.homeGiven = true;
    }
    if (parser.isSet(media)) options.media = parser.value(media).toStdString();
    // media and gpiochip have no Given flag; an unset gpiochip stays empty, which chooseGpioChip
    // takes as the default search.
    if (parser.isSet(gpiochip)) options.gpiochip = parser.value(gpiochip).toStdString();
    if (parser.isSet(cameras)) {
        options.cameras = parser.value(cameras).toStdString();
        options.camerasGiven = true;
    }
    if (parser.isSet(tally)) {
        options.tally = parser.value(tally).toStdString();
        options.tallyGiven = true;
    }
    // Both flags are assigned whether or not the option was given, so an absent option sets them
    // false.
    options.simulate = parser.isSet(simulate);
    options.fitScreen = parser.isSet(fitScreen);
    return ParseResult::Run;
}

}  // namespace kdx
