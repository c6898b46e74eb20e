#pragma once
// The updater's side of the update job Ethernet_Update.xml: reads the job
// the configurator wrote, with the images it names, into plain values.
//
// The first top-level node is the root; children are found by exact name.
// Numbers follow the number-text rule. A missing Boot_Port means 2008.
// Anything that would make the update go wrong later (no operations, an image
// that is missing, empty, unreadable or does not fit the device memory, an
// address that is not a number, a link, a FIFO, an image from outside the
// program's folder) is refused here, before a byte is sent, naming the job line.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <optional>

struct UpdaterOperation
{
    QString fileName;       // as written in the job
    QString resolvedPath;   // the file actually read
    quint32 startAddress = 0;
    QByteArray data;        // the whole image
    int bankType = 0;
    int memoryType = 0;
    bool readBack = false;
    bool goToAppAfter = false;
    bool eraseMemory = false;
    // After the image: one byte `commandCss` at `addressCss` (marks a firmware valid).
    bool writeCss = false;
    quint32 addressCss = 0;
    quint8 commandCss = 0;
    // After the image: the bytes `widData` at `widAddress`.
    bool writeInternalData = false;
    quint32 widAddress = 0;
    QByteArray widData;
};

struct UpdaterJob
{
    QString title;
    QString deviceAddressText;  // IP_Address_Dev, exactly as written
    quint16 bootPort = 2008;
    quint16 bootPortSec = 2007;
    QList<UpdaterOperation> operations;

    qint64 totalBytes() const;  // image bytes of all operations
};

struct UpdaterJobRead
{
    UpdaterJob job;
    QString error;  // empty when the job was read; else one sentence for the user
    bool ok() const { return error.isEmpty(); }
};

// Reads the job file `path`; relative image names are taken from the job's
// folder, and only images inside that folder (the program's) are read: regular
// files, not links, at most the device memory's size plus one byte of each.
UpdaterJobRead readUpdaterJob(const QString &path);

// The same from bytes already in memory; relative image names from `baseDir`,
// images only from inside `imageRoot` (`baseDir` when null).
UpdaterJobRead parseUpdaterJob(const QByteArray &xml, const QString &baseDir, const QString &imageRoot = {});

// The device address of the job's text: dotted IPv4 by the number-text rule
// (blanks around each part allowed), or a literal IPv6 address. No name
// lookup: a job holds an address, and nothing else is sent anywhere.
std::optional<QHostAddress> deviceAddress(const QString &text);

class LanguageTable;
// Why `address` cannot be a device's address (the unspecified address, the
// broadcast address, a multicast group), in the language of `texts`; empty
// when it can.
QString deviceAddressRefusal(const QHostAddress &address, const LanguageTable &texts);
