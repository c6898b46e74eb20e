#pragma once
// Performs an update job against a device over the boot protocol, without
// blocking: every step is one request, sent from the event loop and answered
// (or retried after a timeout) there, so a window stays live meanwhile.
//
// Order of one job: Hello (the device answers and says how much memory it
// has); then per operation: the image in chunks, Commit (the device checks
// the CRC of the whole range), the CSS byte and internal data when asked
// (each with its Commit), the read-back compare when asked, and GoToApp when
// the operation asks for it. The device makes the writes live at GoToApp; a
// job that does not end with one ends with Switch.

#include "update/UpdateJobReader.h"
#include "update/UpdateProtocol.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QTimer;
class QUdpSocket;

class UpdaterEngine : public QObject
{
    Q_OBJECT
public:
    enum class Error {
        None,
        Unreachable,       // the device never answered Hello
        Timeout,           // the device stopped answering during the job
        Refused,           // the device answered with a status other than Ok
        ReadBackMismatch,  // the bytes read back differ from the image
        TooSmall,          // the device memory cannot hold an operation
        Socket,            // the local socket failed
    };
    Q_ENUM(Error)

    struct Timing
    {
        int replyTimeoutMs = 500;  // per request
        int retries = 4;           // resends after the first attempt
    };

    explicit UpdaterEngine(QObject *parent = nullptr);
    ~UpdaterEngine() override;

    void setTiming(const Timing &timing) { m_timing = timing; }
    Timing timing() const { return m_timing; }

    // Starts the job against `device`:`port`; finished() follows, never synchronously.
    void start(const UpdaterJob &job, const QHostAddress &device, quint16 port);

    // A range of device memory to read.
    struct Range
    {
        quint32 address = 0;
        quint32 length = 0;
    };
    // Reads the ranges of the device's live memory with ReadLive requests only:
    // nothing is written or made live, and a run another updater has in
    // progress is left alone. finished() follows; then readBack() holds the
    // bytes of each range.
    void startReading(const QList<Range> &ranges, const QHostAddress &device, quint16 port);
    const QList<QByteArray> &readBack() const { return m_readBack; }
    // The same with one ChecksumLive request per range: finished() follows;
    // then checksums() holds the device's CRC-32 of each range.
    void startChecksums(const QList<Range> &ranges, const QHostAddress &device, quint16 port);
    const QList<quint32> &checksums() const { return m_checksums; }
    bool isRunning() const { return m_running; }

    Error error() const { return m_error; }
    QString errorString() const { return m_errorString; }

signals:
    void operationStarted(int index);                   // index into the job's operations
    void progress(qint64 done, qint64 total);           // bytes written and read back so far
    void finished(bool ok);

private:
    struct Step
    {
        UpdateProtocol::Command command;
        int operation = -1;
        quint32 address = 0;
        QByteArray data;         // Write: the chunk; Read: what must come back
        quint32 commitLength = 0;
        quint32 commitCrc = 0;
        qint64 progressBytes = 0; // counted when the step is acknowledged
        quint16 readLength = 0;   // ReadLive: bytes wanted, kept in m_readBack[operation]
                                  // ChecksumLive: commitLength is the range's length
    };

    void buildSteps(const UpdaterJob &job);
    void begin(const QHostAddress &device, quint16 port);
    void sendCurrent();
    void onReadyRead();
    void onTimeout();
    void accept(const UpdateProtocol::Packet &reply);
    void fail(Error error, const QString &text);
    void finish(bool ok);

    Timing m_timing;
    QUdpSocket *m_socket = nullptr;
    QTimer *m_timer = nullptr;
    QHostAddress m_device;
    quint16 m_port = 0;
    QList<Step> m_steps;
    QList<QByteArray> m_readBack;
    QList<quint32> m_checksums;
    qsizetype m_current = 0;
    int m_attempt = 0;
    quint32 m_sequence = 0;
    qint64 m_done = 0;
    qint64 m_total = 0;
    quint64 m_highestAddress = 0; // end of the highest range the job touches
    bool m_running = false;
    Error m_error = Error::None;
    QString m_errorString;
};
