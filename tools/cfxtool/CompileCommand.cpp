// cfxtool compile DIR: compiles the configuration folder DIR into DIR/bin,
// exactly as "Update Device UDP" does.

#include "compiler/ImageCompiler.h"
#include "tools/cfxtool/Commands.h"

#include <QTextStream>

int runCompile(const QStringList &args)
{
    QTextStream err(stderr);
    err.setEncoding(QStringConverter::Utf8);
    if (args.size() != 1) {
        err << "usage: cfxtool compile DIR\n";
        return 2;
    }
    // Held for the whole compile: the images come from one state of the tables.
    ConfigurationAccess access;
    if (!openConfiguration(access, args.first(), ConfigurationAccess::Change, err))
        return 1;
    const CompileOutcome outcome = compileConfiguration(args.first());
    if (!outcome.ok) {
        err << outcome.message << '\n';
        return 1;
    }
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    out << outcome.message << '\n';
    return 0;
}
