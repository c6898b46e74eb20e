// Recovery of a configuration folder over an arbitrary journal and arbitrary
// temporaries (the input split at 0x1E: the journal's bytes, then the names of
// the temporaries a killed commit left, one a line): never a crash, nothing
// written or removed outside the folder, even through a link inside it that
// points out; after a recovery that succeeds, nothing is left to recover.
//
// The folder and its neighbour live for the whole run, in memory where the
// system offers a tmpfs; each input costs only the files it names.

#include "FuzzSupport.h"
#include "common/FileTransaction.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tuple>

namespace {

struct Place
{
    QTemporaryDir root{QDir(QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm") : QDir::tempPath())
                           .filePath(QStringLiteral("cfx-fuzz-journal-XXXXXX"))};
    QString folder = root.filePath(QStringLiteral("configuration"));
    QString outside = root.filePath(QStringLiteral("outside"));
    QByteArray kept = "kept\n";

    Place()
    {
        QDir().mkpath(folder);
        QDir().mkpath(outside);
        QFile sentinel(QDir(outside).filePath(QStringLiteral("OPC_UA_Server.xml")));
        FUZZ_CHECK(sentinel.open(QIODevice::WriteOnly) && sentinel.write(kept) == kept.size());
        sentinel.close();
        // Names a journal may list that lead out of the folder, were they followed.
        QFile::link(QStringLiteral("../outside"), QDir(folder).filePath(QStringLiteral("out")));
        QFile::link(QStringLiteral("../outside/OPC_UA_Server.xml"), QDir(folder).filePath(QStringLiteral("link")));
    }

};

// What an entry added, removed or written outside would change: the folder's
// and the file's inode, size and time of change.
auto outsideState(const Place &place)
{
    struct stat folder {};
    struct stat file {};
    ::lstat(QFile::encodeName(place.outside).constData(), &folder);
    ::lstat(QFile::encodeName(place.outside + QStringLiteral("/OPC_UA_Server.xml")).constData(), &file);
    return std::tuple(folder.st_ino, folder.st_nlink, folder.st_ctim.tv_sec, folder.st_ctim.tv_nsec, file.st_ino,
                      file.st_size, file.st_ctim.tv_sec, file.st_ctim.tv_nsec);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Back to the two links, so that every input starts from the same folder.
void clear(const Place &place)
{
    const QByteArray folder = QFile::encodeName(place.folder);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    FUZZ_CHECK(fd >= 0);
    DIR *entries = ::fdopendir(fd);
    bool linksKept = true;
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if ((name == "out" || name == "link") && entry->d_type == DT_LNK)
            continue;
        linksKept = linksKept && name != "out" && name != "link";
        if (::unlinkat(fd, entry->d_name, 0) != 0)
            QDir(place.folder + u'/' + QFile::decodeName(name)).removeRecursively();
    }
    ::closedir(entries);
    if (!linksKept) {
        QFile::link(QStringLiteral("../outside"), place.folder + QStringLiteral("/out"));
        QFile::link(QStringLiteral("../outside/OPC_UA_Server.xml"), place.folder + QStringLiteral("/link"));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const Place place;
    static const auto outsideBefore = outsideState(place);
    const QList<QByteArray> parts = fuzzParts(fuzzBytes(data, size), 2);
    const QDir dir(place.folder);
    writeFile(dir.filePath(QStringLiteral(".txn-journal")), parts[0]);
    // A name with a separator, a NUL or a dot name cannot be a file of the folder.
    const QList<QByteArray> names = parts[1].split('\n');
    for (qsizetype k = 0; k < qMin<qsizetype>(names.size(), 8); ++k) {
        const QString name = QString::fromUtf8(names[k]);
        if (name.isEmpty() || name.contains(u'/') || name.contains(QChar(0)) || name.size() > 200)
            continue;
        writeFile(dir.filePath(name.startsWith(u'.') ? name : QStringLiteral(".txn.") + name), names[k]);
    }

    const std::optional<QString> failure = recoverFolder(place.folder);
    FUZZ_CHECK(!failure || !failure->isEmpty());
    if (!failure)
        FUZZ_CHECK(!folderNeedsRecovery(place.folder));
    FUZZ_CHECK(outsideState(place) == outsideBefore);
    clear(place);
    return 0;
}
