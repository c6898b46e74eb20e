/*
 * Runs a commissioning update or verification over a list of devices on a pool of worker threads.
 * run first calls prepare, which builds one Prepared entry per distinct configuration folder (a
 * compiled job, the expected content for a verify, or a failure) and maps each device to it
 * through m_jobOf. Workers then take device indexes from a shared atomic counter and call
 * runDevice, which pings the device if asked and then either verifies it or drives an
 * UpdaterEngine on its own event loop. Results go to onFinished under a mutex and are gathered in
 * list order; devices never reached are listed as not started.
 */
#include "commission/FleetUpdate.h"

#include "compiler/ImageCompiler.h"
#include "update/IcmpEchoClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QThread>

#include <optional>
#include <vector>

// The return after the switch covers a value outside the enumerators.
QString outcomeName(DeviceOutcome outcome)
{
    switch (outcome) {
    case DeviceOutcome::Done: return QStringLiteral("done");
    case DeviceOutcome::Unreachable: return QStringLiteral("unreachable");
    case DeviceOutcome::NoAnswer: return QStringLiteral("no-answer");
    case DeviceOutcome::Refused: return QStringLiteral("refused");
    case DeviceOutcome::ReadBackMismatch: return QStringLiteral("read-back-mismatch");
    case DeviceOutcome::CompileFailed: return QStringLiteral("compile-failed");
    case DeviceOutcome::BadInput: return QStringLiteral("bad-input");
    case DeviceOutcome::Same: return QStringLiteral("same");
    case DeviceOutcome::Differs: return QStringLiteral("differs");
    }
    return {};
}

// Unreachable, Timeout and Socket all become NoAnswer; DeviceOutcome::Unreachable comes only from
// the ping check in runDevice. Refused, TooSmall and any other value become Refused.
DeviceOutcome outcomeOf(UpdaterEngine::Error error)
{
    switch (error) {
    case UpdaterEngine::Error::None: return DeviceOutcome::Done;
    case UpdaterEngine::Error::Unreachable:
    case UpdaterEngine::Error::Timeout:
    case UpdaterEngine::Error::Socket: return DeviceOutcome::NoAnswer;
    case UpdaterEngine::Error::ReadBackMismatch: return DeviceOutcome::ReadBackMismatch;
    case UpdaterEngine::Error::Refused:
    case UpdaterEngine::Error::TooSmall: return DeviceOutcome::Refused;
    }
    return DeviceOutcome::Refused;
}

// Any device left unstarted fails the fleet, and only Done and Same count as success, so a verify
// that finds Differs is not all done.
bool FleetReport::allDone() const
{
    if (!notStarted.isEmpty())
        return false;
    for (const DeviceResult &r : results)
        if (r.outcome != DeviceOutcome::Done && r.outcome != DeviceOutcome::Same)
            return false;
    return true;
}

FleetUpdate::FleetUpdate(QList<DeviceEntry> devices, FleetOptions options)
    : m_devices(std::move(devices))
    , m_options(std::move(options))
{
    // Missing factories get defaults here, so later code calls echoClient and compile with no null
    // checks; a caller may supply its own.
    if (!m_options.echoClient)
        m_options.echoClient = [] { return std::make_unique<IcmpEchoClient>(); };
    if (!m_options.compile)
        m_options.compile = compileForUpdate;
}

void FleetUpdate::prepare()
{
    FileRead firmware;
    // Firmware is read once for every device, and never for a verify or for Configuration mode.
    const bool withFirmware = !m_options.verify && m_options.mode != CommissionMode::Configuration;
    if (withFirmware)
        firmware = readFirmwareImage(m_options.firmwarePath);

    // One compile per configuration folder, however it is spelt in the list. As in
    // the window, a configuration is compiled whatever the mode, firmware alone too.
    QHash<QString, qsizetype> byFolder;
    // Both lists are rebuilt from scratch; m_jobOf gets one entry per device, in m_devices order.
    m_jobOf.clear();
    m_prepared.clear();
    for (const DeviceEntry &d : m_devices) {
        const QFileInfo info(d.configurationPath);
        // For an existing folder the canonical path merges different spellings of the same folder;
        // a missing one is keyed by its written path.
        const QString key = info.exists() ? info.canonicalFilePath() : d.configurationPath;
        auto it = byFolder.constFind(key);
        if (it == byFolder.cend()) {
            Prepared p;
            // A failure is stored per folder, so every device sharing the folder gets the same
            // outcome with no second attempt.
            if (!info.isDir()) {
                p.failure = DeviceOutcome::BadInput;
                p.message = QStringLiteral("There is no configuration folder %1.").arg(QDir::toNativeSeparators(d.configurationPath));
            } else if (m_options.verify) {
                // Compiled in memory (a verify writes nothing, not even the images), or a folder of images.
                const ContentRead read = readContent(d.configurationPath);
                // expected is assigned even when the read fails; runDevice uses it only when
                // failure stays Done.
                p.expected = read.content;
                if (!read.ok()) {
                    p.failure = DeviceOutcome::CompileFailed;
                    p.message = read.error;
                }
            } else if (const UpdateImages images = m_options.compile(d.configurationPath); !images.ok) {
                p.failure = DeviceOutcome::CompileFailed;
                p.message = images.message;
            } else if (withFirmware && !firmware.ok()) {
                p.failure = DeviceOutcome::BadInput;
                p.message = firmware.error;
            } else {
                p.job = commissionJob(m_options.mode, m_options.readBack, images, firmware.data, d.configurationPath,
                                      m_options.firmwarePath);
            }
            m_prepared.append(p);
            // New folders get the index of the entry just appended; folders already seen reuse
            // their stored index.
            it = byFolder.insert(key, m_prepared.size() - 1);
        }
        m_jobOf.append(*it);
    }
}

bool FleetUpdate::ping(const DeviceEndpoint &endpoint, QString *message) const
{
    // Each ping gets a fresh client from the factory, so concurrent workers share none.
    const std::unique_ptr<EchoClient> client = m_options.echoClient();
    QElapsedTimer clock;
    clock.start();
    const QString target = endpoint.address.toString();
    const PingOutcome out = sendPing(*client, target, [&clock] { return clock.elapsed(); }, {}, m_options.pingTiming);
    // The message is written only on failure and tells a ping with no answer apart from one the
    // system would not send.
    if (out.ok)
        return true;
    *message = out.pingResult == PingNotAnswered
                   ? QStringLiteral("The device at %1 does not answer echo requests.").arg(target)
                   : QStringLiteral("Echo requests cannot be sent to %1 (the system does not allow it here; --no-ping skips the check).")
                         .arg(target);
    return false;
}

DeviceResult FleetUpdate::runDevice(qsizetype index)
{
    const DeviceEntry &d = m_devices[index];
    const Prepared &prepared = m_prepared[m_jobOf[index]];
    DeviceResult r;
    r.index = index;
    r.device = d.endpoint.text();
    r.configuration = d.configuration;
    QElapsedTimer clock;
    clock.start();
    // seconds covers everything from the start of runDevice, ping and verify included.
    auto finish = [&](DeviceOutcome outcome, const QString &message) {
        r.outcome = outcome;
        r.message = message;
        r.seconds = double(clock.nsecsElapsed()) / 1e9;
        return r;
    };

    // Done in a Prepared entry means no failure, so any other value ends the device with the
    // stored message.
    if (prepared.failure != DeviceOutcome::Done)
        return finish(prepared.failure, prepared.message);
    QString why;
    if (m_options.ping && !ping(d.endpoint, &why))
        return finish(DeviceOutcome::Unreachable, why);

    if (m_options.verify) {
        // The differences are written straight into r.changes.
        const auto [outcome, message] = verifyDevice(d, *prepared.expected, r.changes);
        return finish(outcome, message);
    }

    // The engine lives in this thread and is driven by this thread's own loop.
    UpdaterEngine engine;
    engine.setTiming(m_options.timing);
    QEventLoop loop;
    QObject::connect(&engine, &UpdaterEngine::finished, &loop, &QEventLoop::quit);
    if (onProgress)
        QObject::connect(&engine, &UpdaterEngine::progress, &loop, [this, index](qint64 done, qint64 total) { onProgress(index, done, total); });
    engine.start(prepared.job, d.endpoint.address, d.endpoint.port);
    loop.exec();
    return finish(outcomeOf(engine.error()), engine.errorString());
}

std::pair<DeviceOutcome, QString> FleetUpdate::verifyDevice(const DeviceEntry &d, const ConfigurationContent &expected,
                                                            QList<ConfigurationChange> &changes) const
{
    UpdaterEngine engine;
    engine.setTiming(m_options.timing);
    // Each call builds its own loop, connects finished, starts the request and waits; it yields
    // true only when the engine reports no error.
    auto run = [&](auto start) {
        QEventLoop loop;
        QObject::connect(&engine, &UpdaterEngine::finished, &loop, &QEventLoop::quit);
        start();
        loop.exec();
        return engine.error() == UpdaterEngine::Error::None;
    };
    auto read = [&](quint32 tableLength) {
        return run([&] {
            engine.startReading({{Image::ParameterImageAddress, quint32(Image::ParameterImageSize)},
                                 {Image::TableImageAddress, tableLength}},
                                d.endpoint.address, d.endpoint.port);
        });
    };
    // The checksums of both images first: a device holding exactly the expected
    // images is the same after two requests. One that holds other bytes, or does
    // not know ChecksumLive (it refuses it), is read back and compared rule by rule.
    if (const auto &sums = expected.imageChecksums) {
        // A request for the checksums of both images over the lengths the expected images take.
        const bool answered = run([&] {
            engine.startChecksums({{Image::ParameterImageAddress, sums->parameterLength}, {Image::TableImageAddress, sums->tableLength}},
                                  d.endpoint.address, d.endpoint.port);
        });
        // Same only when both CRCs match, in the order parameter image, then table image.
        if (answered && engine.checksums() == QList<quint32>{sums->parameterCrc, sums->tableCrc})
            return {DeviceOutcome::Same, {}};
        // A Refused answer falls through to the read-back below; any other failure ends the
        // verify.
        if (!answered && engine.error() != UpdaterEngine::Error::Refused)
            return {outcomeOf(engine.error()), engine.errorString()};
    }
    // First as much of bank2's place as the expected image takes; only when
    // what the device holds does not end there, all the room an image may take.
    const quint32 expectedLength = quint32(qBound<qint64>(1, expected.tableImageSize, Image::BufferSize));
    if (!read(expectedLength))
        return {outcomeOf(engine.error()), engine.errorString()};
    const QByteArray &bank1 = engine.readBack()[0];
    // bank1 made only of 0xFF bytes is reported as erased rather than decoded.
    if (bank1.count(char(0xFF)) == bank1.size())
        return {DeviceOutcome::Differs, QStringLiteral("The device holds no configuration: its memory is erased where bank1.bin loads.")};
    ContentRead held = contentOfDeviceImages(bank1, engine.readBack()[1]);
    // The second, full-size read happens only when decoding failed and the first read was shorter
    // than BufferSize.
    if (!held.ok() && expectedLength < quint32(Image::BufferSize)) {
        if (!read(quint32(Image::BufferSize)))
            return {outcomeOf(engine.error()), engine.errorString()};
        held = contentOfDeviceImages(engine.readBack()[0], engine.readBack()[1]);
    }
    if (!held.ok())
        return {DeviceOutcome::Differs, QStringLiteral("The images on the device cannot be decoded: %1").arg(held.error)};
    changes = compareContents(expected, *held.content);
    if (changes.isEmpty())
        return {DeviceOutcome::Same, {}};
    // The message counts the differences: "1 difference", "3 differences".
    return {DeviceOutcome::Differs, changes.size() == 1 ? QStringLiteral("1 difference") : QStringLiteral("%1 differences").arg(changes.size())};
}

FleetReport FleetUpdate::run()
{
    prepare();

    const qsizetype count = m_devices.size();
    // One slot per device; a slot left empty marks a device that was never started.
    std::vector<std::optional<DeviceResult>> results(static_cast<size_t>(count));
    std::atomic<qsizetype> next{0};
    QMutex reporting;
    // The stop flag is optional and is checked before each new device, so a device already running
    // finishes.
    auto stopped = [this] { return m_options.stop && m_options.stop->load(); };

    auto worker = [&] {
        while (!stopped()) {
            // fetch_add hands each index to exactly one worker.
            const qsizetype i = next.fetch_add(1);
            if (i >= count)
                return;
            DeviceResult r = runDevice(i);
            {
                // onFinished is called from worker threads one at a time, in the order devices
                // finish, not in list order.
                const QMutexLocker lock(&reporting);
                if (onFinished)
                    onFinished(r);
            }
            // Each worker writes only its own slot, so no lock is needed; the slots are read after
            // every thread is waited for.
            results[size_t(i)] = std::move(r);
        }
    };

    // Threads are bounded by jobs and by the device count: jobs 0 gives 1 thread, jobs 8 with 3
    // devices gives 3.
    const qsizetype threads = qBound<qsizetype>(1, qsizetype(m_options.jobs), count);
    std::vector<std::unique_ptr<QThread>> pool;
    for (qsizetype t = 0; t < threads; ++t) {
        pool.emplace_back(QThread::create(worker));
        pool.back()->start();
    }
    for (const auto &thread : pool)
        thread->wait();

    FleetReport report;
    // Results come out in list order; an empty slot can only come from a stop, and its index goes
    // to notStarted.
    for (qsizetype i = 0; i < count; ++i) {
        if (results[size_t(i)])
            report.results.append(*results[size_t(i)]);
        else
            report.notStarted.append(i);
    }
    return report;
}
