#pragma once
// The device end of the boot protocol, without a socket: `handle` takes any
// bytes and gives the reply to send (or none), so tests and fuzzers can drive
// it directly. `SimulatorServer` puts it on a UDP port for gwsim and the
// tests of the updater.

#include "update/UpdateProtocol.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QUdpSocket;

class DeviceSimulator
{
public:
    // What one datagram did, for the log.
    struct Outcome
    {
        std::optional<QByteArray> reply;  // nothing: the datagram is dropped unanswered
        QString summary;                  // one line saying what was served or refused
        bool memoryChanged = false;       // a Write stored bytes
        bool committed = false;           // a Commit matched (and the memory was kept, when there is a store)
        bool wentToApplication = false;
    };

    DeviceSimulator(); // memory erased (0xFF)

    // Keeps the memory (gwsim: its file); the reason when it could not.
    using Store = std::function<std::optional<QString>(const QByteArray &memory)>;
    // Called before a Commit is answered when a Write changed the memory since
    // the last store: a Commit is acknowledged only once the memory is kept,
    // and answered StorageFailed when it could not be.
    void setStore(Store store) { m_store = std::move(store); }
    // Stores a memory changed since the last store (at the end of a run); the reason when it failed.
    std::optional<QString> storePending();
    bool hasUnstoredChanges() const { return m_unstored; }

    Outcome handle(QByteArrayView datagram);

    const QByteArray &memory() const { return m_memory; }
    // Replaces the memory; false (memory unchanged) when `bytes` is not exactly the memory size.
    bool setMemory(const QByteArray &bytes);

private:
    Outcome serve(const UpdateProtocol::Packet &request);

    QByteArray m_memory;
    Store m_store;
    bool m_unstored = false;
};

// A DeviceSimulator answering on one UDP port.
class SimulatorServer : public QObject
{
    Q_OBJECT
public:
    explicit SimulatorServer(QObject *parent = nullptr);
    ~SimulatorServer() override;

    // Binds `address`:`port` (0 = any free port); false with errorString() when it cannot.
    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const;
    QString errorString() const { return m_error; }

    DeviceSimulator &device() { return m_device; }

    // Sees every reply before it is sent; may change it, or return false to drop it.
    // Tests use it to lose or corrupt replies.
    void setReplyFilter(std::function<bool(QByteArray &reply)> filter) { m_filter = std::move(filter); }

signals:
    // One per datagram received, with the sender in front of the summary.
    void served(const QString &line, const DeviceSimulator::Outcome &outcome);

private:
    void readPending();

    DeviceSimulator m_device;
    QUdpSocket *m_socket = nullptr;
    QString m_error;
    std::function<bool(QByteArray &)> m_filter;
};
