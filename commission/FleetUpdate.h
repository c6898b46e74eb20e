#pragma once
// Updates a list of devices without a window, at most `jobs` at once.
//
// Before any device starts, every configuration of the list is compiled once
// (however many devices share it) and the firmware image is read once. Then
// each worker thread takes the next device, checks that it answers echo
// requests (unless told not to), and runs the updater engine against it in
// the thread's own event loop. A device that fails never stops the others.
// When `stop` becomes true no further device starts; running ones finish.

#include "commission/CommissionJob.h"
#include "commission/DeviceList.h"
#include "diff/ConfigurationDiff.h"
#include "update/Reachability.h"
#include "update/UpdaterEngine.h"

#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

// Same and Differs are the outcomes of a verify, Done the success of an update.
enum class DeviceOutcome { Done, Unreachable, NoAnswer, Refused, ReadBackMismatch, CompileFailed, BadInput, Same, Differs };

// "done", "unreachable", "no-answer", "refused", "read-back-mismatch", "compile-failed", "bad-input", "same", "differs".
QString outcomeName(DeviceOutcome outcome);

// How the engine's failure reads as an outcome.
DeviceOutcome outcomeOf(UpdaterEngine::Error error);

struct DeviceResult
{
    qsizetype index = -1;  // into the list
    QString device;        // ADDR:PORT
    QString configuration; // as written
    DeviceOutcome outcome = DeviceOutcome::BadInput;
    double seconds = 0;
    QString message;       // empty when done
    QList<ConfigurationChange> changes; // verify: from the configuration to what the device holds
};

struct FleetOptions
{
    // Reads each device's images back and compares them with its configuration
    // compiled in memory, instead of updating it: nothing is written.
    bool verify = false;
    CommissionMode mode = CommissionMode::Configuration;
    bool readBack = false;
    bool ping = true;
    QString firmwarePath;                  // for the modes with firmware
    int jobs = 8;
    UpdaterEngine::Timing timing;
    PingTiming pingTiming;
    // One echo client per device check; the real ICMP client unless a test says otherwise.
    std::function<std::unique_ptr<EchoClient>()> echoClient;
    // The compile step of each configuration; compileForUpdate unless a test counts the calls.
    std::function<UpdateImages(const QString &dir)> compile;
    const std::atomic<bool> *stop = nullptr;
};

struct FleetReport
{
    QList<DeviceResult> results;       // in list order, of the devices that were started
    QList<qsizetype> notStarted;       // indices of the devices never started
    bool allDone() const; // every device done (update) or the same (verify)
};

class FleetUpdate
{
public:
    FleetUpdate(QList<DeviceEntry> devices, FleetOptions options);

    // Called from the worker threads, one call at a time.
    std::function<void(const DeviceResult &)> onFinished;
    std::function<void(qsizetype index, qint64 done, qint64 total)> onProgress;

    // Runs the whole list and returns when every started device has finished.
    FleetReport run();

private:
    struct Prepared
    {
        UpdaterJob job;
        std::optional<ConfigurationContent> expected; // verify
        DeviceOutcome failure = DeviceOutcome::Done; // Done: the job can be sent
        QString message;
    };

    void prepare();
    DeviceResult runDevice(qsizetype index);
    // The verify of one device whose echo check passed: outcome and message.
    std::pair<DeviceOutcome, QString> verifyDevice(const DeviceEntry &device, const ConfigurationContent &expected,
                                                  QList<ConfigurationChange> &changes) const;
    bool ping(const DeviceEndpoint &endpoint, QString *message) const;

    QList<DeviceEntry> m_devices;
    FleetOptions m_options;
    QList<qsizetype> m_jobOf;      // device index -> index into m_prepared
    QList<Prepared> m_prepared;    // one per configuration folder
};
