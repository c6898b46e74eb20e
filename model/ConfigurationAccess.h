#pragma once
// Access to one configuration folder by a command or window: one writer at a
// time, readers beside each other, and what a killed change left behind put
// right before anything is read.
//
// A command or window that changes the configuration opens it for Change for
// the whole read-change-write; one that only reads (compile's reading, map,
// report, exports, update) opens it for Read. A change of several of its files
// goes through saveConfigurationFiles, whole or not at all.

#include "common/FileTransaction.h"
#include "common/FolderLock.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <optional>

class LanguageTable;

class ConfigurationAccess
{
public:
    enum Mode { Read, Change };

    // How long a second writer waits for the first before it gives up.
    static constexpr std::chrono::milliseconds Wait{3000};

    // Opens `folder` in `mode`, waiting up to `wait`; the reason, in the
    // language of `texts`, when another program keeps it or it cannot be put right.
    std::optional<QString> open(const QString &folder, Mode mode, const LanguageTable &texts,
                                std::chrono::milliseconds wait = Wait);
    void close() { m_lock.unlock(); }
    bool isOpen() const { return m_lock.isLocked(); }

private:
    FolderLock m_lock;
};

// The names of the files a configuration folder holds, in the order they are written.
QStringList configurationFileNames();

// Whether `path` is one of the files of the configuration in `folder` (through links too).
bool isConfigurationFile(const QString &folder, const QString &path);

// Replaces the named files of `folder` (names from configurationFileNames())
// together, as one transaction; the reason on failure.
std::optional<QString> saveConfigurationFiles(const QString &folder, const QList<QPair<QString, QByteArray>> &files);
