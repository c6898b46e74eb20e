/*
 * Turns the arguments of the update or verify command into UpdateOptions and stops at the first
 * fault. Qt's QCommandLineParser reads the options. The code then checks for repeated options, the
 * pairing of mode and firmware, and whether a devices file or one folder with one device was
 * given. Every failure goes through refused, which sets the error, exit code 1 and whether usage
 * is shown. echoCheckRefusal is also declared for any device list, not only the single device
 * built here.
 */
#include "commission/UpdateOptions.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {

// Every failure carries exit code 1. Below, showUsage false is used only for the echo-check
// refusal, which concerns an address rather than the shape of the command line.
UpdateOptionsRead refused(const QString &why, bool showUsage)
{
    UpdateOptionsRead r;
    r.error = why;
    r.showUsage = showUsage;
    r.exitCode = 1;
    return r;
}

UpdateOptionsRead badUsage(const QString &why) { return refused(why, true); }

} // namespace

UpdateOptionsRead parseUpdateOptions(const QStringList &args, bool verify)
{
    QCommandLineParser parser;
    // Single-dash words are read as long options, so -jobs 4 means the same as --jobs 4.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption device(QStringLiteral("device"), {}, QStringLiteral("ADDR[:PORT]"));
    const QCommandLineOption devices(QStringLiteral("devices"), {}, QStringLiteral("FILE"));
    const QCommandLineOption jobs(QStringLiteral("jobs"), {}, QStringLiteral("N"));
    const QCommandLineOption mode(QStringLiteral("mode"), {}, QStringLiteral("MODE"));
    const QCommandLineOption firmware(QStringLiteral("firmware"), {}, QStringLiteral("FILE"));
    const QCommandLineOption readBack(QStringLiteral("read-back"));
    const QCommandLineOption noPing(QStringLiteral("no-ping"));
    const QCommandLineOption asJson(QStringLiteral("json"));
    // Verify registers only the shared options, so --mode, --firmware or --read-back given to
    // verify make parse fail with the parser's unknown-option text.
    parser.addOptions({device, devices, jobs, noPing, asJson});
    if (!verify)
        parser.addOptions({mode, firmware, readBack});
    // The parser takes the first element as the program name, so a fixed name is put in front of
    // args.
    if (!parser.parse(QStringList{verify ? QStringLiteral("cfxtool verify") : QStringLiteral("cfxtool update")} + args))
        return badUsage(parser.errorText());
    // QCommandLineParser accepts an option more than once, and value() would keep only the last
    // one; a second value is refused instead. In verify, mode and firmware are skipped because
    // they are not registered.
    for (const QCommandLineOption *o : {&device, &devices, &jobs, &mode, &firmware})
        if ((!verify || (o != &mode && o != &firmware)) && parser.values(*o).size() > 1)
            return badUsage(QStringLiteral("--%1 is given more than once.").arg(o->names().first()));

    UpdateOptionsRead read;
    UpdateOptions &options = read.options;
    FleetOptions &run = options.run;
    run.verify = verify;
    // Without --mode, and always in verify, the mode is configuration.
    const QString modeText = !verify && parser.isSet(mode) ? parser.value(mode) : QStringLiteral("configuration");
    if (modeText == QLatin1String("configuration"))
        run.mode = CommissionMode::Configuration;
    else if (modeText == QLatin1String("firmware"))
        run.mode = CommissionMode::Firmware;
    else if (modeText == QLatin1String("both"))
        run.mode = CommissionMode::Both;
    else
        return badUsage(QStringLiteral("\"%1\" is not a mode (configuration, firmware or both).").arg(modeText));
    if (!verify && parser.isSet(firmware) && run.mode == CommissionMode::Configuration)
        return badUsage(QStringLiteral("--firmware goes with --mode firmware or both."));
    // The firmware path is made absolute against the current folder at parse time; without
    // --firmware it is defaultFirmwarePath().
    run.firmwarePath = !verify && parser.isSet(firmware) ? QFileInfo(parser.value(firmware)).absoluteFilePath() : defaultFirmwarePath();
    run.readBack = !verify && parser.isSet(readBack);
    run.ping = !parser.isSet(noPing);
    options.json = parser.isSet(asJson);

    // With --devices, only --jobs is checked further, and the file itself is left for the command
    // to read.
    options.fleet = parser.isSet(devices);
    const QStringList positional = parser.positionalArguments();
    if (options.fleet) {
        if (parser.isSet(device) || !positional.isEmpty())
            return badUsage(QStringLiteral("--devices FILE takes no DIR and no --device."));
        if (parser.isSet(jobs)) {
            bool ok = false;
            run.jobs = parser.value(jobs).toInt(&ok);
            // toInt leaves ok false for text such as 4x; 0 or 2000 parse but fail the range check.
            if (!ok || run.jobs < 1 || run.jobs > 1024)
                return badUsage(QStringLiteral("--jobs wants a number from 1 to 1024."));
        }
        options.devicesFile = parser.value(devices);
        return read;
    }
    // Single-device use needs exactly one positional DIR and --device; --jobs is then refused
    // rather than silently ignored.
    if (positional.size() != 1 || !parser.isSet(device))
        return badUsage(QStringLiteral("give one configuration folder DIR and --device ADDR[:PORT], or --devices FILE."));
    if (parser.isSet(jobs))
        return badUsage(QStringLiteral("--jobs goes with --devices."));
    QString why;
    const auto endpoint = parseEndpoint(parser.value(device), &why);
    if (!endpoint)
        return badUsage(why);
    options.device.endpoint = *endpoint;
    options.device.configuration = positional.first();
    // configuration keeps DIR as written; configurationPath holds its absolute form.
    options.device.configurationPath = QFileInfo(positional.first()).absoluteFilePath();
    // The single device gets the same IPv6 check as a list; its refusal names an address, so usage
    // is not shown.
    const QString refusal = echoCheckRefusal({options.device}, run.ping);
    if (!refusal.isEmpty())
        return refused(refusal, false);
    return read;
}

// Returns the refusal for the first IPv6 entry only. With the check off, any address passes. An
// entry whose line is not positive gets no line prefix.
QString echoCheckRefusal(const QList<DeviceEntry> &devices, bool ping)
{
    if (!ping)
        return {};
    for (const DeviceEntry &d : devices) {
        if (d.endpoint.address.protocol() == QAbstractSocket::IPv6Protocol) {
            const QString where = d.line > 0 ? QStringLiteral("line %1: ").arg(d.line) : QString();
            return QStringLiteral("%1the echo check works on IPv4 only; add --no-ping for %2.").arg(where, d.endpoint.text());
        }
    }
    return {};
}
