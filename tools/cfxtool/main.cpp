// cfxtool: the command-line companion of the configurator, for build scripts
// and translators. It calls the same core functions the windows use.

#include "tools/cfxtool/CommandList.h"
#include "tools/cfxtool/Commands.h"

#include "common/FileAccess.h"
#include "language/LanguageTable.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

// Every command: how it is called, what it does, its arguments, exit codes and
// an example. --help, help COMMAND, the manual page and the completion read it.
const std::vector<Command> &commands()
{
    // Shared by every command whose first argument is a configuration folder; Offer::Folder is the
    // hint the completion reads, so it offers folders for DIR.
    static const CommandArgument Dir{"DIR", "the configuration folder", Offer::Folder};
    static const CommandArgument Json{"--json", "write JSON on standard output, also when the command fails"};
    // The words offered for the TABLE argument of export-csv and import-csv, separated by spaces,
    // the same way "little big" and "configuration firmware both" are given with Offer::Words.
    static const char *const Tables = "opcua receive send";
    // Built once, on the first call, as a function-local static, so the pointers findCommand hands
    // out stay valid until the program ends. The order here is the order usage() lists the names.
    // Names must differ, because findCommand returns the first entry that matches.
    static const std::vector<Command> all = {
        {"lang", runLang, "FILE", "Print the texts a language file sets, one a line as <index>=<text>, ascending, with backslash, "
                                  "carriage return, line feed and tab written as \\\\, \\r, \\n and \\t; the lines it "
                                  "ignores are listed on standard error.",
         {{"FILE", "a language file (.lng)", Offer::File}},
         {{0, "the file was read"}, {2, "bad usage, or the file cannot be read"}},
         "cfxtool lang LANGUAGE/Italiano.lng"},
        {"check", runCheck, "DIR", "Run the editors' data checks over the files of a configuration folder: one line for each file that fails.",
         {Dir},
         {{0, "every file passes"}, {1, "a file fails its check"}, {2, "bad usage, or DIR is not a folder"}},
         "cfxtool check PROJECTS/Plant"},
        {"compile", runCompile, "DIR", "Compile the configuration folder into DIR/bin/bank1.bin and DIR/bin/bank2.bin, as \"Update Device UDP\" does.",
         {Dir},
         {{0, "both images were written"}, {1, "the compile refused the configuration, or the images cannot be written"}, {2, "bad usage"}},
         "cfxtool compile PROJECTS/Plant"},
        {"inspect", runInspect, "DIR [--json]", "Decode the images in DIR/bin, in words or as JSON.",
         {Dir, Json},
         {{0, "both images are whole and consistent"}, {1, "an image is missing, truncated or corrupted (what could be read is still shown)"}, {2, "bad usage"}},
         "cfxtool inspect PROJECTS/Plant --json"},
        {"map", runMap, "DIR [--json]", "Print the data array's warnings and errors, one a line as <kind>: <text>; with --json, the whole map.",
         {Dir, Json},
         {{0, "no error (warnings may be listed)"}, {1, "an error, a configuration the compile refuses included (compile-refused: <reason>)"}, {2, "bad usage, or a table file cannot be read"}},
         "cfxtool map PROJECTS/Plant"},
        {"report", runReport, "DIR FILE", "Write the commissioning report of a configuration folder as a PDF.",
         {Dir, {"FILE", "the PDF to write; - for standard output", Offer::File}},
         {{0, "the report was written"}, {1, "the PDF cannot be written, or FILE is a file of the configuration"}, {2, "bad usage, or a table or image cannot be read"}},
         "cfxtool report PROJECTS/Plant plant.pdf"},
        {"export-csv", runExportCsv, "DIR TABLE FILE", "Write a table of the configuration to a CSV file (UTF-8 with a byte-order mark) and print the number of rows.",
         {Dir, {"TABLE", "the table: opcua, receive or send", Offer::Words, Tables}, {"FILE", "the CSV file to write; - for standard output", Offer::File}},
         {{0, "the file was written"}, {1, "a file cannot be read or written"}, {2, "bad usage"}},
         "cfxtool export-csv PROJECTS/Plant opcua variables.csv"},
        {"import-csv", runImportCsv, "DIR TABLE FILE", "Replace the rows of a table of the configuration with those of a CSV file, checked with the table's own check, all or nothing.",
         {Dir, {"TABLE", "the table: opcua, receive or send", Offer::Words, Tables}, {"FILE", "the CSV file to read (comma or semicolon separated)", Offer::File}},
         {{0, "the table was replaced"}, {1, "a file cannot be read or written, or FILE is refused (its problems listed, nothing changed)"}, {2, "bad usage"}},
         "cfxtool import-csv PROJECTS/Plant receive frames.csv"},
        {"import-dbc", runImportDbc, "FILE DIR [--receive SEL] [--send SEL] [--node NAME] [--byte-order little|big] [--json]",
         "Import the messages of a CAN database (.dbc) into the tables of the configuration, saved together as the table windows save them.",
         {{"FILE", "the CAN database", Offer::File},
          Dir,
          {"--receive SEL", "the messages for the receive table: all, none, or a comma list of identifiers (decimal or 0x hex) and message names"},
          {"--send SEL", "the messages for the send table, as --receive"},
          {"--node NAME", "take the messages NAME sends as received and those it receives as sent; a NAME the database does not have is bad usage, and the message lists its nodes"},
          {"--byte-order little|big", "the byte order of the values in the data array (little)", Offer::Words, "little big"},
          Json},
         {{0, "everything selected came in"}, {1, "bad usage, or the tables cannot be read or written"}, {2, "FILE cannot be read as a database (nothing written)"}, {3, "some of it was left out (listed; the rest is written)"}},
         "cfxtool import-dbc plant.dbc PROJECTS/Plant --node Gateway"},
        {"update", runUpdate, "DIR --device ADDR[:PORT] [OPTIONS]\n--devices FILE [--jobs N] [OPTIONS]",
         "Compile a configuration and update one device, or a fleet from a devices file, without a window: each device must answer two echo requests, then the images are sent with the updater's engine.",
         {Dir,
          {"--device ADDR[:PORT]", "the device's numeric address, and its boot port"},
          {"--devices FILE", "a devices file: lines ADDR[:PORT] DIR, # comments, DIR relative to the file", Offer::File},
          {"--jobs N", "how many devices are updated at once, 1 to 1024 (8)"},
          {"--mode configuration|firmware|both", "what is sent: the two images, the firmware, or both (configuration)", Offer::Words, "configuration firmware both"},
          {"--firmware FILE", "the firmware image (MASTER/ImgX4410.sim among the user's files)", Offer::File},
          {"--read-back", "read what was written back and compare it"},
          {"--no-ping", "skip the echo check"},
          Json},
         {{0, "every device is done"}, {1, "bad usage, or a devices file that cannot be used"}, {2, "a device is not done"}},
         "cfxtool update PROJECTS/Plant --device 127.0.0.1:2008 --no-ping"},
        {"export-dbc", runExportDbc, "DIR FILE [--node NAME] [--byte-order little|big]",
         "Write the enabled frames and the variables they carry as a CAN database (.dbc), the gateway as node GW; what cannot be described is listed on standard error.",
         {Dir,
          {"FILE", "the database to write; - for standard output", Offer::File},
          {"--node NAME", "the gateway's node name, an identifier other than BUS (GW)"},
          {"--byte-order little|big", "the byte order of the values in the data array (little)", Offer::Words, "little big"}},
         {{0, "everything was exported"}, {1, "bad usage, or FILE is refused or cannot be written"}, {2, "the configuration cannot be read"}, {3, "some of it was left out (listed; the rest is written)"}},
         "cfxtool export-dbc PROJECTS/Plant plant.dbc --byte-order big"},
        {"export-nodeset", runExportNodeSet, "DIR FILE [--namespace-uri URI]",
         "Write the enabled OPC UA variables as a NodeSet2 XML file, under one object for the gateway; names that are not identifiers or repeat are listed on standard error.",
         {Dir,
          {"FILE", "the NodeSet2 file to write; - for standard output", Offer::File},
          {"--namespace-uri URI", "the namespace of the NodeIds (urn:gwx4410:<configuration name>)"}},
         {{0, "everything was exported"}, {1, "bad usage, or FILE is refused or cannot be written"}, {2, "the configuration cannot be read"}, {3, "some of it was left out (listed; the rest is written)"}},
         "cfxtool export-nodeset PROJECTS/Plant plant.NodeSet2.xml --namespace-uri urn:acme:line1"},
        {"diff", runDiff, "A B [--json]",
         "Show what differs between two configurations as the device gets them: parameters field by field, frames by table, COB-ID and Type, variables by Name, one line per change with the rows of both sides. A and B are configuration folders or folders of bank1.bin and bank2.bin; two configuration folders also show disabled rows and Mnemonics.",
         {{"A", "a configuration folder, or a folder of images", Offer::Folder},
          {"B", "the same for the other side", Offer::Folder},
          {"--json", "write one object {\"equal\", \"changes\": [{\"area\", \"key\", \"field\", \"old\", \"new\", \"oldRow\", \"newRow\"}]}"}},
         {{0, "the two are the same"}, {1, "they differ"}, {2, "bad usage, or a side cannot be read"}},
         "cfxtool diff PROJECTS/Plant PROJECTS/Plant-2/bin"},
        {"verify", runVerify, "DIR --device ADDR[:PORT] [OPTIONS]\n--devices FILE [--jobs N] [OPTIONS]",
         "Read the configuration back from one device, or from each device of a devices file, with read requests only (nothing is written or committed, the device keeps running), and compare it with DIR compiled in memory: same, differs (with the changes), unreachable, no-answer or refused.",
         {Dir,
          {"--device ADDR[:PORT]", "the device's numeric address, and its boot port"},
          {"--devices FILE", "a devices file: lines ADDR[:PORT] DIR, # comments, DIR relative to the file", Offer::File},
          {"--jobs N", "how many devices are read at once, 1 to 1024 (8)"},
          {"--no-ping", "skip the echo check"},
          Json},
         {{0, "every device holds its configuration"}, {1, "bad usage, or a devices file that cannot be used"}, {2, "a device differs or could not be read"}},
         "cfxtool verify --devices plant.txt --jobs 4"},
        {"replay", runReplay, "DIR LOG [--byte-order little|big] [--csv OUT] [--json] [--at SECONDS] [--dbc FILE]",
         "Replay a CAN log (candump -l or Vector .asc) through the configuration as the gateway applies it: frames read, taken and not taken by any row, short frames, time-outs, lines skipped, and every variable's last value (or its value at --at).",
         {Dir,
          {"LOG", "the CAN log: candump -l lines or Vector ASCII (.asc)", Offer::File},
          {"--byte-order little|big", "the byte order of the values in the data array (little)", Offer::Words, "little big"},
          {"--csv OUT", "write the timeline, one line per change of a variable, header time,variable,value; - for standard output", Offer::File},
          {"--at SECONDS", "the values at this time, in seconds from the log's first frame"},
          {"--dbc FILE", "compare every variable named <Message>.<Signal> with the raw value the database decodes from the same frame", Offer::File},
          {"--json", "write one object: frames, taken, not_taken, short, timeouts, skipped_lines, variables, disagreements"}},
         {{0, "all is consistent"}, {1, "bad usage"}, {2, "the log, the configuration or the database cannot be read"}, {3, "the database disagrees with a variable"}},
         "cfxtool replay PROJECTS/Plant bus.log --dbc engine.dbc --json"},
    };
    // A reference to the one static vector, so --help, help COMMAND, the manual page, the
    // completion and dispatch all read the same entries.
    return all;
}

namespace {

// A linear scan with an exact, case-sensitive comparison, so "Verify" or "verify " finds nothing.
// A null result makes the callers fall back to usage(), which exits with 2.
const Command *findCommand(const QString &name)
{
    for (const Command &c : commands()) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

// Writes the text as UTF-8 and hands back exitCode only if the stream flushes. For example, --help
// asks for 0, but if the flush of stdout fails the process exits with 1. The same applies to
// usage's 2.
int print(FILE *to, const QString &text, int exitCode)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    return std::fflush(to) == 0 ? exitCode : 1;
}

// Lists only the command names, one per line, on standard error, and exits with 2. The detailed
// text comes only from --help or help COMMAND.
int usage()
{
    QString text = QStringLiteral("usage: cfxtool COMMAND [ARGS]   (cfxtool --help for more)\n\ncommands:\n");
    for (const Command &c : commands())
        text += QStringLiteral("  %1\n").arg(QLatin1String(c.name));
    return print(stderr, text, 2);
}

} // namespace

// "-" means standard output; any other path goes through saveFileAtomically. The result is empty
// on success, otherwise a reason for the caller to print. On standard output, a short write or a
// failed flush counts as failure. For a file, the reason comes from saveFileAtomically.
std::optional<QString> writeOutput(const QString &path, const QByteArray &bytes)
{
    if (path != QLatin1String("-"))
        return saveFileAtomically(path, bytes);
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) || std::fflush(stdout) != 0)
        return QStringLiteral("standard output cannot be written");
    return std::nullopt;
}

// Opens the configuration with a LanguageTable reset just for this call, so the tool never loads a
// language file. When access.open returns a message, it is printed as "DIR: message" on err and
// the result is false. Callers should stop there rather than touch access.
bool openConfiguration(ConfigurationAccess &access, const QString &dir, ConfigurationAccess::Mode mode, QTextStream &err)
{
    LanguageTable texts;
    texts.reset();
    if (const auto busy = access.open(dir, mode, texts)) {
        err << dir << ": " << *busy << '\n';
        return false;
    }
    return true;
}

// Only the first argument is looked at here. Everything after the command name goes unchanged to
// that command's run function, which returns the process exit code.
int main(int argc, char *argv[])
{
    // argv[1] is compared directly because the application object, and with it arguments(), does
    // not exist yet. Only "report" gets the object reportApplication makes; every other command
    // runs with a plain QCoreApplication.
    const auto app = argc > 1 && qstrcmp(argv[1], "report") == 0 ? reportApplication(argc, argv)
                                                                  : std::make_unique<QCoreApplication>(argc, argv);
    // Drops the program name, so args[0] is the command or a global option.
    QStringList args = app->arguments().mid(1);
    // A bare "cfxtool" prints the command list on standard error and exits with 2.
    if (args.isEmpty())
        return usage();
    const QString first = args.takeFirst();
    // The global options count only in first place. In "cfxtool check --help", the --help is
    // passed to runCheck as an ordinary argument.
    if (first == QLatin1String("--help"))
        return print(stdout, overallHelp(commands()), 0);
    if (first == QLatin1String("--version"))
        return print(stdout, versionText(), 0);
    if (first == QLatin1String("--manual-page"))
        return print(stdout, manualPage(commands()), 0);
    if (first == QLatin1String("--bash-completion"))
        return print(stdout, bashCompletion(commands()), 0);
    // "help" alone gives the overall help. "help NAME" gives that command's help only when NAME is
    // known and nothing follows it. So "help verify x" or "help nosuch" both print usage and exit
    // with 2.
    if (first == QLatin1String("help")) {
        if (args.isEmpty())
            return print(stdout, overallHelp(commands()), 0);
        if (const Command *c = findCommand(args.first()); c && args.size() == 1)
            return print(stdout, commandHelp(*c), 0);
        return usage();
    }
    // An unknown first word, an unknown option such as "--jobs" in first place included, ends in
    // usage() with exit code 2.
    const Command *command = findCommand(first);
    return command ? command->run(args) : usage();
}
