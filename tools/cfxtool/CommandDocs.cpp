// The help texts, the manual page and the bash completion of cfxtool, all
// made from the one command list.

#include "tools/cfxtool/CommandList.h"

#include "model/Device.h"

#include <QRegularExpression>

namespace {

// One unwrapped paragraph that overallHelp wraps as plain text and manualPage escapes with roff().
const char *const Description =
    "cfxtool is the command-line companion of Marquetor, the configurator of the GWX4410 gateway "
    "(OPC UA server on Ethernet, CAN bus). It runs the same code as the program's windows over "
    "configuration folders given by path: the folder holds ParGen.xml, OPC_UA_Server.xml, "
    "CAN_Rec_Frames.xml, CAN_Send_Frames.xml and the compiled images in bin/. A command that "
    "changes a configuration takes it for itself while it works; a second one waits a few seconds, "
    "then gives up with a message. With --json, standard output holds JSON also when a command "
    "fails; the reason goes to standard error as well.";

// The options of cfxtool itself, before any command.
const std::vector<CommandArgument> &generalOptions()
{
    // The list is built once, on the first call, and the same list feeds the help text, the manual
    // page and the top-level completion words.
    static const std::vector<CommandArgument> all = {
        {"--help", "print the list of commands and options, and exit"},
        {"--version", "print the version, and exit"},
        {"--manual-page", "print this manual page as roff source, and exit"},
        {"--bash-completion", "print the bash completion script of cfxtool, and exit"},
    };
    return all;
}

// The exit codes shared by all commands, listed in the help text and in the manual page's EXIT
// STATUS section.
const std::vector<CommandExit> &generalExits()
{
    static const std::vector<CommandExit> all = {
        {0, "the command did what was asked"},
        {1, "it failed, or found what it looks for (each command says which)"},
        {2, "bad usage: an unknown command or a wrong argument (import-dbc, update and the exports say 1 for it)"},
    };
    return all;
}

// What the environment changes.
const std::vector<CommandArgument> &environment()
{
    // The variables listed under Environment in the help text and in the manual page.
    static const std::vector<CommandArgument> all = {
        {"CFXTOOL_REPLY_TIMEOUT_MS", "update: how long the engine waits for each answer of a device, 1 to 60000 ms "
                                     "(unset: the updater's own wait)"},
        {"CFXTOOL_RETRIES", "update: how often the engine repeats a request that got no answer, 0 to 100 "
                            "(unset: the updater's own count)"},
    };
    return all;
}

// A synopsis may hold several forms separated by newlines, and each form becomes its own line;
// trimmed() drops the trailing space when a form is empty, so a command with no arguments prints
// as "cfxtool NAME".
QStringList synopsisLines(const Command &c)
{
    QStringList lines;
    for (const QString &form : QString::fromUtf8(c.synopsis).split(u'\n'))
        lines << QStringLiteral("cfxtool %1 %2").arg(QLatin1String(c.name), form).trimmed();
    return lines;
}

// `text` wrapped at `width` columns, each line after `indent`.
QString wrapped(const QString &text, int indent, int width = 79)
{
    // The wrap is greedy: a word joins the current line unless indent, line, one space and the
    // word together would pass `width`. With indent 6, a 70-character line and a 5-letter word,
    // 6+70+1+5 = 82 > 79, so the line is written out and the word starts a new one.
    QString out;
    QString line;
    // Only spaces separate words, and runs of spaces collapse; a word longer than the width still
    // takes a line of its own, because an empty line always accepts the next word.
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && indent + line.size() + 1 + word.size() > width) {
            out += QString(indent, u' ') + line + u'\n';
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // Every line written ends in a newline, including the last; empty text gives an empty string.
    if (!line.isEmpty())
        out += QString(indent, u' ') + line + u'\n';
    return out;
}

// Text as roff reads it literally: backslashes, hyphens and quotes kept as typed.
QString roff(const QString &text)
{
    // Each character that roff would treat specially becomes its escape: a backslash becomes \e, a
    // hyphen \-, an apostrophe \(aq and a backtick \(ga.
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\e"); break;
        case '-': out += QLatin1String("\\-"); break;
        case '\'': out += QLatin1String("\\(aq"); break;
        case '`': out += QLatin1String("\\(ga"); break;
        default: out += c;
        }
    }
    // A leading dot would make roff read the line as a request, so the zero-width \& is put in
    // front of it.
    if (out.startsWith(u'.'))
        out.prepend(QLatin1String("\\&"));
    return out;
}

QString roffItem(const QString &tag, const QString &text)
{
    // .TP starts a tagged paragraph with the bold tag on its own line and the text indented below
    // it; both parts are escaped.
    return QStringLiteral(".TP\n.B %1\n%2\n").arg(roff(tag), roff(text));
}

QString shellQuoted(const QString &words)
{
    // Single quotes keep a "words:a b c" offer as one element of the operands array in the
    // generated script.
    return u'\'' + words + u'\'';
}

QString offerWord(const CommandArgument &a)
{
    // The word that _cfxtool_offer reads: "file", "folder" or a quoted "words:..." list. "none"
    // matches no branch of its case, so nothing is offered and COMPREPLY stays empty.
    switch (a.offer) {
    case Offer::File: return QStringLiteral("file");
    case Offer::Folder: return QStringLiteral("folder");
    case Offer::Words: return shellQuoted(QStringLiteral("words:") + QLatin1String(a.words));
    case Offer::Nothing: break;
    }
    return QStringLiteral("none");
}

// The command names in list order, separated by spaces, for the completion word lists.
QString commandNames(const std::vector<Command> &all)
{
    QStringList names;
    for (const Command &c : all)
        names << QLatin1String(c.name);
    return names.join(u' ');
}

} // namespace

QString CommandArgument::optionName() const
{
    // The option word is the name up to its first space; a name without a space is returned whole.
    return QString::fromUtf8(name).section(u' ', 0, 0);
}

bool CommandArgument::takesValue() const
{
    // An option takes a value when its name has more after the option word, such as a value
    // placeholder; operands never count.
    return isOption() && QString::fromUtf8(name).contains(u' ');
}

QString versionText()
{
    return QStringLiteral("cfxtool %1 (%2 %3)\n").arg(Device::SoftwareVersion, Device::ProgramName, Device::SoftwareCode);
}

QString overallHelp(const std::vector<Command> &all)
{
    // The usage lines at the top of the help text.
    QString out = QStringLiteral("usage: cfxtool COMMAND [ARGS]\n"
                                 "       cfxtool help COMMAND\n"
                                 "       cfxtool --help | --version | --manual-page | --bash-completion\n\n");
    out += wrapped(QString::fromUtf8(Description), 0) + u'\n';
    out += QStringLiteral("Commands:\n");
    for (const Command &c : all) {
        // Several synopsis lines are joined with a newline and two spaces, so each one is indented
        // by two.
        out += QStringLiteral("  %1\n").arg(synopsisLines(c).join(QStringLiteral("\n  ")));
        // The summary is wrapped at indent 6, under its synopsis lines.
        out += wrapped(QString::fromUtf8(c.summary), 6);
    }
    out += QStringLiteral("\nOptions:\n");
    for (const CommandArgument &o : generalOptions())
        out += QStringLiteral("  %1\n").arg(QLatin1String(o.name)) + wrapped(QString::fromUtf8(o.description), 6);
    out += QStringLiteral("\nExit status:\n");
    for (const CommandExit &e : generalExits())
        out += wrapped(QStringLiteral("%1  %2").arg(e.code).arg(QString::fromUtf8(e.meaning)), 2);
    out += QStringLiteral("\nEnvironment:\n");
    for (const CommandArgument &v : environment())
        out += QStringLiteral("  %1\n").arg(QLatin1String(v.name)) + wrapped(QString::fromUtf8(v.description), 6);
    out += QStringLiteral("\n\"cfxtool help COMMAND\" prints a command's arguments, exit codes and an example.\n");
    return out;
}

QString commandHelp(const Command &c)
{
    // The command's help: its name, then synopsis lines at indent 4, the summary at 4, each
    // argument name at 4 with its description at 8, then exits and an example.
    QString out = QStringLiteral("%1\n").arg(QLatin1String(c.name));
    for (const QString &line : synopsisLines(c))
        out += QStringLiteral("    %1\n").arg(line);
    out += u'\n' + wrapped(QString::fromUtf8(c.summary), 4);
    for (const CommandArgument &a : c.arguments)
        out += QStringLiteral("\n    %1\n").arg(QLatin1String(a.name)) + wrapped(QString::fromUtf8(a.description), 8);
    out += QStringLiteral("\n    Exit status:\n");
    for (const CommandExit &e : c.exits)
        out += wrapped(QStringLiteral("%1  %2").arg(e.code).arg(QString::fromUtf8(e.meaning)), 8);
    // The example is inserted as it stands, without wrapping.
    out += QStringLiteral("\n    Example:\n        %1\n").arg(QString::fromUtf8(c.example));
    return out;
}

QString manualPage(const std::vector<Command> &all)
{
    // The header is written by hand with hyphens already escaped, because it does not go through
    // roff(). .TH takes the title, section 1, an empty date and the version; .nh turns off
    // hyphenation and .ad l sets left alignment.
    QString page = QStringLiteral(".\\\" The manual page of cfxtool, printed by cfxtool --manual-page.\n"
                                  ".TH CFXTOOL 1 \"\" \"cfxtool %1\" \"User Commands\"\n"
                                  ".nh\n.ad l\n"
                                  ".SH NAME\ncfxtool \\- the command\\-line companion of the Marquetor configurator\n"
                                  ".SH SYNOPSIS\n"
                                  ".B cfxtool\n.I COMMAND\n.RI [ ARGS ]\n.br\n"
                                  ".B cfxtool help\n.I COMMAND\n.br\n"
                                  ".B cfxtool\n\\-\\-help | \\-\\-version | \\-\\-manual\\-page | \\-\\-bash\\-completion\n")
                       .arg(Device::SoftwareVersion);
    // The description stays one paragraph, and the roff reader fills it to the page width.
    page += QStringLiteral(".SH DESCRIPTION\n") + roff(QString::fromUtf8(Description)) + u'\n';
    page += QStringLiteral(".SH OPTIONS\n");
    for (const CommandArgument &o : generalOptions())
        page += roffItem(QString::fromUtf8(o.name), QString::fromUtf8(o.description));
    page += QStringLiteral(".SH COMMANDS\n");
    for (const Command &c : all) {
        // Each command gets a subsection; every synopsis line is followed by .br so the lines stay
        // apart.
        page += QStringLiteral(".SS %1\n").arg(roff(QLatin1String(c.name)));
        for (const QString &line : synopsisLines(c))
            page += roff(line) + QStringLiteral("\n.br\n");
        page += QStringLiteral(".PP\n") + roff(QString::fromUtf8(c.summary)) + u'\n';
        for (const CommandArgument &a : c.arguments)
            page += roffItem(QString::fromUtf8(a.name), QString::fromUtf8(a.description));
        page += QStringLiteral(".PP\nExit status:\n");
        for (const CommandExit &e : c.exits)
            page += roffItem(QString::number(e.code), QString::fromUtf8(e.meaning));
        // The example goes inside .RS/.RE for an indent and .nf/.fi so roff keeps its line as
        // typed.
        page += QStringLiteral(".PP\nExample:\n.RS\n.nf\n%1\n.fi\n.RE\n").arg(roff(QString::fromUtf8(c.example)));
    }
    // The section name is quoted because it holds a space.
    page += QStringLiteral(".SH \"EXIT STATUS\"\n");
    for (const CommandExit &e : generalExits())
        page += roffItem(QString::number(e.code), QString::fromUtf8(e.meaning));
    page += QStringLiteral(".SH ENVIRONMENT\n");
    for (const CommandArgument &v : environment())
        page += roffItem(QString::fromUtf8(v.name), QString::fromUtf8(v.description));
    page += QStringLiteral(".SH \"SEE ALSO\"\n.BR marquetor (1),\n.BR gwsim (1)\n");
    return page;
}

QString bashCompletion(const std::vector<Command> &all)
{
    // In the script, the first word completes from the top-level list. After that, a word
    // following a valued option completes that option's value, a word starting with "-" completes
    // from the command's options, and any other word completes as the next operand. %1 is the only
    // marker in this text.
    QString script = QStringLiteral(
        "# bash completion for cfxtool, printed by cfxtool --bash-completion.\n"
        "_cfxtool_offer()\n"
        "{\n"
        "    local cur=$1 what=$2\n"
        "    case $what in\n"
        "    file) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
        "    folder) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- \"$cur\")) ;;\n"
        "    words:*) COMPREPLY=($(compgen -W \"${what#words:}\" -- \"$cur\")) ;;\n"
        "    esac\n"
        "}\n\n"
        "_cfxtool()\n"
        "{\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    COMPREPLY=()\n"
        "    if ((COMP_CWORD == 1)); then\n"
        "        COMPREPLY=($(compgen -W '%1' -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    local options= valued= operands=()\n"
        "    case ${COMP_WORDS[1]} in\n");
    // The top-level words are the command names, "help" and the general options.
    QStringList topLevel{commandNames(all), QStringLiteral("help")};
    for (const CommandArgument &o : generalOptions())
        topLevel << QLatin1String(o.name);
    // This fills the %1 of the first-word compgen list.
    script = script.arg(topLevel.join(u' '));
    // help takes one operand, the name of a command.
    script += QStringLiteral("    help) operands=('words:%1') ;;\n").arg(commandNames(all));
    for (const Command &c : all) {
        // The lists are built afresh for each command, so one command's options never carry over
        // to the next.
        QStringList options, valued, operands;
        QString values;
        for (const CommandArgument &a : c.arguments) {
            // Arguments that are not options are operands, offered in the order they are listed.
            if (!a.isOption()) {
                operands << offerWord(a);
                continue;
            }
            options << a.optionName();
            if (!a.takesValue())
                continue;
            valued << a.optionName();
            // Each valued option gets a case branch on the previous word that offers its value and
            // returns before any other completion.
            values += QStringLiteral("        %1) _cfxtool_offer \"$cur\" %2; return ;;\n").arg(a.optionName(), offerWord(a));
        }
        script += QStringLiteral("    %1)\n").arg(QLatin1String(c.name));
        // The inner case on $prev is written only when the command has at least one valued option.
        if (!values.isEmpty())
            script += QStringLiteral("        case $prev in\n%1        esac\n").arg(values);
        // options and valued are space-separated strings matched by compgen and by the operand
        // loop; operands is a bash array of offer words.
        script += QStringLiteral("        options='%1' valued='%2' operands=(%3) ;;\n")
                      .arg(options.join(u' '), valued.join(u' '), operands.join(u' '));
    }
    // An unknown command completes nothing. The loop counts operands typed before the cursor and
    // skips the word after each valued option, so n indexes the operand being typed; past the last
    // operand nothing is offered.
    script += QStringLiteral(
        "    *) return ;;\n"
        "    esac\n"
        "    if [[ $cur == -* ]]; then\n"
        "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    local i n=0\n"
        "    for ((i = 2; i < COMP_CWORD; i++)); do\n"
        "        if [[ ${COMP_WORDS[i]} == -* ]]; then\n"
        "            [[ \" $valued \" == *\" ${COMP_WORDS[i]} \"* ]] && ((i++))\n"
        "        else\n"
        "            ((n++))\n"
        "        fi\n"
        "    done\n"
        "    ((n < ${#operands[@]})) && _cfxtool_offer \"$cur\" \"${operands[n]}\"\n"
        "}\n"
        "complete -F _cfxtool cfxtool\n");
    return script;
}
