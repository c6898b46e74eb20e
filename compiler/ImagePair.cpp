/*
 * Writes bank1 and bank2 as one pair: both go into a freshly made hidden folder beside `bin`, that
 * folder takes `bin`'s place, and the folder left holding the old images is then emptied and
 * removed. On Unix every step works on names relative to an open descriptor of the folder that
 * holds `bin`, and the staging folder stays exclusively locked so that `retire` can tell a live
 * run's folder from a stale one. Elsewhere the same order is followed with QDir renames. `step`
 * reports each stage to a test hook, and `atomicExchange` lets tests force the path without an
 * atomic exchange.
 */
#include "compiler/ImagePair.h"

#include "common/FileAccess.h"
#include "common/PosixFile.h"
#include "compiler/ImageCompiler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <vector>

#ifdef Q_OS_UNIX
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#endif

namespace {

// A function-local static, so the hook exists on first use whatever the order in which globals are
// set up.
std::function<void(const char *)> &stepHook()
{
    static std::function<void(const char *)> hook;
    return hook;
}

// Does nothing while the hook is empty, so the production path only pays for one test of the
// std::function.
void step(const char *name)
{
    if (stepHook())
        stepHook()(name);
}

// Read only by `exchange`; false makes it skip RENAME_EXCHANGE and use the two-rename way.
bool atomicExchange = true;

constexpr int RandomDigits = 12;

QByteArray randomName(const QByteArray &prefix)
{
    // The mask keeps the low 48 bits (4 bits per hex digit times 12), so the number has at most
    // twelve hex digits, and rightJustified pads it to exactly twelve: 0x3f with prefix ".bin-"
    // gives ".bin-00000000003f".
    const quint64 value = QRandomGenerator::system()->generate64() & ((quint64(1) << (4 * RandomDigits)) - 1);
    return prefix + QByteArray::number(value, 16).rightJustified(RandomDigits, '0');
}

// A folder this writer made: the prefix and twelve hex digits.
bool isOurFolderName(const QByteArray &name, const QByteArray &prefix)
{
    // QByteArray::number writes lowercase hex, so only '0'-'9' and 'a'-'f' are accepted; any other
    // name of the same length is not swept.
    if (!name.startsWith(prefix) || name.size() != prefix.size() + RandomDigits)
        return false;
    for (qsizetype i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// What a folder of images may hold that this writer (or an earlier one) wrote.
bool isOurFile(const QByteArray &name)
{
    for (const char *ours : {Image::ParameterImageFile, Image::TableImageFile, "bank1.bin.new", "bank2.bin.new", "bank1.bin.old"}) {
        if (name == ours)
            return true;
    }
    return false;
}

} // namespace

void setImagePairStepHook(std::function<void(const char *step)> hook)
{
    stepHook() = std::move(hook);
}

void setImagePairAtomicExchange(bool atomic)
{
    atomicExchange = atomic;
}

// A folder that is not a link may always be replaced. For a link, both the target and the parent
// are resolved, and the target must be a folder strictly below the parent: with the parent /c, a
// link to /c/x passes and a link to /d does not. A dangling link resolves to an empty path and
// fails.
bool binFolderStaysInside(const QString &binFolder)
{
    const QFileInfo bin(QDir::cleanPath(QDir(binFolder).absolutePath()));
    if (!bin.isSymLink())
        return true;
    const QString target = bin.canonicalFilePath();
    const QString root = QFileInfo(bin.absolutePath()).canonicalFilePath();
    return !target.isEmpty() && !root.isEmpty() && QFileInfo(target).isDir() && target.startsWith(root + u'/');
}

#ifdef Q_OS_UNIX

namespace {

// Creates `name` in `dirFd`, never through a link, and writes `bytes`; 0 or errno.
// `halfway` names the step between the two halves of the write.
int writeNewFile(int dirFd, const char *name, const QByteArray &bytes, const char *halfway = nullptr)
{
    // O_EXCL with O_NOFOLLOW makes the open fail when the name already exists or is a link, so
    // nothing already there is written through.
    Fd fd(::openat(dirFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd)
        return errno;
    // With `halfway` the bytes go out in two writes with the hook between them; without it the
    // first write takes everything and the second writes zero bytes.
    const qint64 half = halfway ? bytes.size() / 2 : bytes.size();
    if (const int e = writeAllAt(fd.get(), bytes.constData(), half, 0))
        return e;
    if (halfway)
        step(halfway);
    if (const int e = writeAllAt(fd.get(), bytes.constData() + half, bytes.size() - half, off_t(half)))
        return e;
    // Flushed before close, so the data is on disk before the folder holding it can take `bin`'s
    // place.
    if (::fsync(fd.get()) != 0)
        return errno;
    return ::close(fd.release()) == 0 ? 0 : errno;
}

// Makes a fresh folder of an unpredictable name; empty with `error` set when it cannot.
QByteArray makeFreshFolder(int dirFd, const QByteArray &prefix, int &error)
{
    // Up to 16 names are tried, but only a name clash (EEXIST) earns another try; when all 16
    // clash, `error` ends as EEXIST.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray name = randomName(prefix);
        if (::mkdirat(dirFd, name.constData(), 0777) == 0)
            return name;
        if (errno != EEXIST)
            break;
    }
    error = errno;
    return {};
}

std::vector<QByteArray> entriesOf(int dirFd)
{
    std::vector<QByteArray> names;
    // fdopendir takes ownership of the descriptor it is given and closedir closes it, so a
    // duplicate is handed over and the caller's descriptor stays open. The duplicate shares its
    // position with the original, hence the rewind.
    const int copy = ::dup(dirFd);
    DIR *dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Moves `name` from one folder to the other unless the other holds that name already.
void moveKeeping(int fromFd, const QByteArray &name, int toFd)
{
#ifdef RENAME_NOREPLACE
    // RENAME_NOREPLACE refuses an existing target in the same call; EEXIST means the entry stays
    // in the old folder. Without it, the entry moves only when a no-follow stat finds no entry of
    // that name.
    if (::renameat2(fromFd, name.constData(), toFd, name.constData(), RENAME_NOREPLACE) == 0 || errno == EEXIST)
        return;
#endif
    struct stat st {};
    if (::fstatat(toFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        ::renameat(fromFd, name.constData(), toFd, name.constData());
}

// Empties the folder `name` that held earlier images and removes it: the
// images go, anything else moves into the current bin. A link in its place
// is removed, not followed; a folder another run is still writing is left alone.
void retire(int configurationFd, const QByteArray &name, int binFd)
{
    // O_NOFOLLOW makes this fail on a link, which is then unlinked itself; any other failure to
    // open leaves the name alone.
    Fd old(::openat(configurationFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!old) {
        struct stat st {};
        if (::fstatat(configurationFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            ::unlinkat(configurationFd, name.constData(), 0);
        return;
    }
    // A running writer holds LOCK_EX on its staging folder until it ends, so a refused
    // non-blocking lock means the folder is live and is skipped.
    if (::flock(old.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    for (const QByteArray &entry : entriesOf(old.get())) {
        struct stat st {};
        if (::fstatat(old.get(), entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // Only non-folder entries with an image name are deleted; everything else moves into `bin`
        // when it could be opened (`binFd` is -1 otherwise, and such entries stay).
        if (isOurFile(entry) && !S_ISDIR(st.st_mode))
            ::unlinkat(old.get(), entry.constData(), 0);
        else if (binFd >= 0)
            moveKeeping(old.get(), entry, binFd);
    }
    ::unlinkat(configurationFd, name.constData(), AT_REMOVEDIR); // stays when something could not move
}

// Puts the folder `staging` in the place of `bin`; the name the old one now has, or errno.
int exchange(int configurationFd, const QByteArray &staging, const QByteArray &bin, const QByteArray &prefix,
             bool binExists, QByteArray &old)
{
    // With no `bin` yet, a plain rename puts the staging folder in its place.
    if (!binExists)
        return ::renameat(configurationFd, staging.constData(), configurationFd, bin.constData()) == 0 ? 0 : errno;
#ifdef RENAME_EXCHANGE
    if (atomicExchange) {
        // The exchange swaps the two names in one step, so afterwards the staging name holds the
        // old images and is the one to retire.
        if (::renameat2(configurationFd, staging.constData(), configurationFd, bin.constData(), RENAME_EXCHANGE) == 0) {
            old = staging;
            return 0;
        }
        // These three errors mean the kernel or file system lacks the exchange, and the two-rename
        // way follows; any other error is returned.
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return errno;
    }
#endif
    // No atomic exchange here: the old folder steps aside onto an empty one made for it.
    int error = 0;
    // A directory may be renamed over an empty one, so an empty folder of a fresh random name is
    // made as the target for the old `bin`.
    const QByteArray aside = makeFreshFolder(configurationFd, prefix, error);
    if (aside.isEmpty())
        return error;
    if (::renameat(configurationFd, bin.constData(), configurationFd, aside.constData()) != 0) {
        error = errno;
        ::unlinkat(configurationFd, aside.constData(), AT_REMOVEDIR);
        return error;
    }
    step("old folder set aside");
    // When the staging folder cannot take the name, the old folder is renamed back so that `bin`
    // does not stay missing.
    if (::renameat(configurationFd, staging.constData(), configurationFd, bin.constData()) != 0) {
        error = errno;
        ::renameat(configurationFd, aside.constData(), configurationFd, bin.constData());
        return error;
    }
    old = aside;
    return 0;
}

} // namespace

// Returns nothing on success and the reason otherwise. Every later name is looked up relative to
// the descriptor of `bin`'s parent folder, so a rename of that path elsewhere cannot redirect the
// writes.
std::optional<QString> writeImagePair(const QString &binFolder, const QByteArray &bank1, const QByteArray &bank2)
{
    const QFileInfo binInfo(QDir::cleanPath(QDir(binFolder).absolutePath()));
    const QString shownBin = QDir::toNativeSeparators(binInfo.filePath());
    const QByteArray binName = QFile::encodeName(binInfo.fileName());
    const QByteArray prefix = '.' + binName + '-';
    Fd configuration(::open(QFile::encodeName(binInfo.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!configuration)
        return systemReason(errno);
    const int cfg = configuration.get();

    struct stat binStat {};
    // The no-follow stat describes a link itself; a missing `bin` is allowed, any other stat error
    // stops the write.
    const bool binExists = ::fstatat(cfg, binName.constData(), &binStat, AT_SYMLINK_NOFOLLOW) == 0;
    if (!binExists && errno != ENOENT)
        return systemReason(errno);
    // An accepted link is itself the name exchanged and later retired, so it is removed without
    // its target being touched.
    if (binExists && S_ISLNK(binStat.st_mode)) {
        if (!binFolderStaysInside(binInfo.filePath()))
            return QStringLiteral("%1 is a link that does not lead to a folder inside the configuration").arg(shownBin);
    } else if (binExists && !S_ISDIR(binStat.st_mode)) {
        return QStringLiteral("%1 is not a folder").arg(shownBin);
    } else if (binExists) {
        // Something the user put in an image's place is theirs: it is not swept away.
        Fd bin(::openat(cfg, binName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!bin)
            return systemReason(errno);
        // An image name taken by something other than a file or link, such as a folder, stops the
        // write before anything has changed.
        for (const char *image : {Image::ParameterImageFile, Image::TableImageFile}) {
            struct stat st {};
            if (::fstatat(bin.get(), image, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
                return QStringLiteral("%1 is not a file").arg(QDir::toNativeSeparators(binInfo.filePath() + u'/' + QLatin1String(image)));
        }
    }

    int error = 0;
    const QByteArray staging = makeFreshFolder(cfg, prefix, error);
    if (staging.isEmpty())
        return systemReason(error);
    Fd stage(::openat(cfg, staging.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Removes only the two image names, then the folder; the folder removal fails if anything else
    // is inside.
    auto abandon = [&](int e) -> std::optional<QString> {
        if (stage) {
            ::unlinkat(stage.get(), Image::ParameterImageFile, 0);
            ::unlinkat(stage.get(), Image::TableImageFile, 0);
        }
        ::unlinkat(cfg, staging.constData(), AT_REMOVEDIR);
        return systemReason(e);
    };
    if (!stage)
        return abandon(errno);
    // Held until the end, so that a later run tells a live folder from a stale one.
    ::flock(stage.get(), LOCK_EX);
    // Only a real folder lends its permission bits to the new one; a link's mode is not copied.
    if (binExists && S_ISDIR(binStat.st_mode))
        ::fchmod(stage.get(), binStat.st_mode & 07777);
    step("folder made");
    if (const int e = writeNewFile(stage.get(), Image::ParameterImageFile, bank1))
        return abandon(e);
    step("bank1.bin written");
    if (const int e = writeNewFile(stage.get(), Image::TableImageFile, bank2, "bank2.bin half written"))
        return abandon(e);
    step("bank2.bin written");
    // Syncing the folder makes its two directory entries durable before the exchange publishes
    // them.
    if (::fsync(stage.get()) != 0)
        return abandon(errno);

    QByteArray old;
    // A failed exchange leaves the staging folder under its own name, so `abandon` can still
    // remove it.
    if (const int e = exchange(cfg, staging, binName, prefix, binExists, old))
        return abandon(e);
    step("exchanged");
    ::fsync(cfg);

    // Opened again because `bin` is now the new folder; if this fails, `retire` deletes old images
    // but moves nothing across.
    Fd bin(::openat(cfg, binName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!old.isEmpty())
        retire(cfg, old, bin.get());
    step("old images removed");
    // Folders a killed run left behind.
    for (const QByteArray &entry : entriesOf(cfg)) {
        // Only names of this prefix and twelve hex digits are swept, and `retire` skips any whose
        // lock a live run still holds.
        if (isOurFolderName(entry, prefix))
            retire(cfg, entry, bin.get());
    }
    return std::nullopt;
}

#else

// Without directory descriptors a link in `bin`'s place is refused outright, and each image is
// written with saveFileAtomically inside the staging folder.
std::optional<QString> writeImagePair(const QString &binFolder, const QByteArray &bank1, const QByteArray &bank2)
{
    const QFileInfo binInfo(QDir::cleanPath(QDir(binFolder).absolutePath()));
    const QString shownBin = QDir::toNativeSeparators(binInfo.filePath());
    if (binInfo.isSymLink())
        return QStringLiteral("%1 is a link").arg(shownBin);
    if (binInfo.exists() && !binInfo.isDir())
        return QStringLiteral("%1 is not a folder").arg(shownBin);
    QDir configuration = binInfo.absoluteDir();
    const QString prefix = u'.' + binInfo.fileName() + u'-';
    const QString staging = QString::fromLatin1(randomName(prefix.toLatin1()));
    // One random name is tried; mkdir fails when it already exists.
    if (!configuration.mkdir(staging))
        return QStringLiteral("cannot create a folder in %1").arg(QDir::toNativeSeparators(configuration.path()));
    const QDir stage(configuration.filePath(staging));
    step("folder made");
    auto abandon = [&](const QString &why) -> std::optional<QString> {
        QDir(stage).removeRecursively();
        return why;
    };
    if (auto why = saveFileAtomically(stage.filePath(QLatin1String(Image::ParameterImageFile)), bank1))
        return abandon(*why);
    step("bank1.bin written");
    if (auto why = saveFileAtomically(stage.filePath(QLatin1String(Image::TableImageFile)), bank2))
        return abandon(*why);
    step("bank2.bin written");
    QString aside;
    // When `bin` exists it is renamed aside first, so a stop between the two renames leaves no
    // `bin`, never a mixed pair.
    if (binInfo.exists()) {
        aside = QString::fromLatin1(randomName(prefix.toLatin1()));
        if (!configuration.rename(binInfo.fileName(), aside))
            return abandon(QStringLiteral("%1 cannot be replaced").arg(shownBin));
        step("old folder set aside");
    }
    // On failure the aside folder gets its name back before the staging folder is removed.
    if (!configuration.rename(staging, binInfo.fileName())) {
        if (!aside.isEmpty())
            configuration.rename(aside, binInfo.fileName());
        return abandon(QStringLiteral("%1 cannot be replaced").arg(shownBin));
    }
    step("exchanged");
    if (!aside.isEmpty()) {
        QDir old(configuration.filePath(aside));
        // Image names are deleted; other entries move into the new `bin` only when it holds no
        // entry of that name, and the final rmdir fails while anything stayed.
        for (const QString &entry : old.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (isOurFile(QFile::encodeName(entry)))
                old.remove(entry);
            else if (!QFileInfo::exists(binInfo.filePath() + u'/' + entry))
                old.rename(entry, binInfo.filePath() + u'/' + entry);
        }
        configuration.rmdir(aside);
    }
    step("old images removed");
    return std::nullopt;
}

#endif
