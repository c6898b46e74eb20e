#pragma once
// The command line of `cfxtool update`, read into options without running
// anything: one configuration folder and --device, or --devices FILE, and the
// options both share. The devices file itself is read by the command.

#include "commission/DeviceList.h"
#include "commission/FleetUpdate.h"

#include <QList>
#include <QString>
#include <QStringList>

struct UpdateOptions
{
    bool fleet = false;   // --devices FILE; else one DIR and --device
    QString devicesFile;  // FILE as given
    DeviceEntry device;   // DIR and --device, for one device
    FleetOptions run;     // mode, firmware image, read-back, echo check, jobs
    bool json = false;
};

struct UpdateOptionsRead
{
    UpdateOptions options;
    QString error;          // empty when the arguments can be used
    bool showUsage = false; // the command line itself is wrong, not a value it names
    int exitCode = 0;       // 1 when refused
    bool ok() const { return error.isEmpty(); }
};

// Reads the arguments after "update"; the first fault found is the error.
// With `verify`, those after "verify": the same devices and options, without
// the ones that choose what is sent (--mode, --firmware, --read-back).
UpdateOptionsRead parseUpdateOptions(const QStringList &args, bool verify = false);

// The echo check speaks IPv4 only: the refusal for the first IPv6 device of
// `devices` when the check is on, else an empty text.
QString echoCheckRefusal(const QList<DeviceEntry> &devices, bool ping);
