#pragma once
// The one description of cfxtool's commands. `cfxtool --help`, `cfxtool help
// COMMAND`, the manual page cfxtool(1) and the bash completion are all made
// from it, so they cannot tell different stories. A new command is one entry
// in the table in main.cpp.

#include <QString>
#include <QStringList>

#include <vector>

// What the shell's completion offers for an operand or an option's value.
enum class Offer
{
    Nothing, // free text: an address, a number, a name
    File,
    Folder,
    Words, // one of the words listed with it
};

// An operand ("DIR"), a flag ("--json") or an option with its value ("--jobs N").
struct CommandArgument
{
    const char *name;
    const char *description;
    Offer offer = Offer::Nothing;
    const char *words = ""; // blank-separated, for Offer::Words

    bool isOption() const { return name[0] == '-'; }
    QString optionName() const;  // "--jobs" of "--jobs N"
    bool takesValue() const;     // "--jobs N" does, "--json" does not
};

struct CommandExit
{
    int code;
    const char *meaning;
};

struct Command
{
    const char *name;
    int (*run)(const QStringList &args);
    const char *synopsis; // what follows "cfxtool NAME"; several forms on several lines
    const char *summary;  // one line
    std::vector<CommandArgument> arguments;
    std::vector<CommandExit> exits;
    const char *example; // a whole command line
};

// The commands in the order they are listed.
const std::vector<Command> &commands();

// The texts made from the list.
QString versionText();
QString overallHelp(const std::vector<Command> &all);
QString commandHelp(const Command &command);
QString manualPage(const std::vector<Command> &all);
QString bashCompletion(const std::vector<Command> &all);
