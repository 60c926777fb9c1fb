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

}  // namespace

ParseResult parseOptions(const QStringList& arguments, Options& options) {
    QCommandLineParser parser;
    const QString description = QStringLiteral(
        "KDX camera remote-control panel: drives up to seven PTZ cameras over VISCA on RS-485.");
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
    const QCommandLineOption gpiochip(QStringLiteral("gpiochip"),
                                      QStringLiteral("GPIO chip carrying the header lines (default gpiochip0)."),
                                      QStringLiteral("name"));
    const QCommandLineOption simulate(
        QStringLiteral("simulate"),
        QStringLiteral("Run off the Pi: a normal window with the pointer, knobs turned from the keyboard "
                       "and the mouse wheel, and the VISCA stream on a pseudo-terminal unless --serial is given."));
    const QList<QCommandLineOption> all{help, version, serial, home, media, gpiochip, simulate};
    parser.addOptions(all);

    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "kdx: %s\n", qPrintable(parser.errorText()));
        return ParseResult::ExitError;
    }
    if (parser.isSet(help)) {
        const QString program = arguments.isEmpty() ? QStringLiteral("kdx") : QFileInfo(arguments.first()).fileName();
        std::fputs(qPrintable(helpText(program, description, all)), stdout);
        std::fputs("\nSimulated knobs (with --simulate): left knob Q (up) / A (down), right knob P (up) / L (down),\n"
                   "or the mouse wheel over the left or right half of the window.\n",
                   stdout);
        return ParseResult::ExitOk;
    }
    if (parser.isSet(version)) {
        std::printf("%s\n", kVersionLabel);
        return ParseResult::ExitOk;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "kdx: unexpected argument '%s'\n", qPrintable(parser.positionalArguments().first()));
        return ParseResult::ExitError;
    }
    if (parser.isSet(serial)) {
        options.serial = parser.value(serial).toStdString();
        options.serialGiven = true;
    }
    if (parser.isSet(home)) {
        options.home = parser.value(home).toStdString();
        options.homeGiven = true;
    }
    if (parser.isSet(media)) options.media = parser.value(media).toStdString();
    if (parser.isSet(gpiochip)) options.gpiochip = parser.value(gpiochip).toStdString();
    options.simulate = parser.isSet(simulate);
    return ParseResult::Run;
}

}  // namespace kdx
