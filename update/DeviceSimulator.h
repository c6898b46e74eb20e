#pragma once
// The device end of the boot protocol, without a socket: `handle` takes any
// bytes and gives the reply to send (or none), so tests and fuzzers can drive
// it directly. `SimulatorServer` puts it on a UDP port for gwsim and the
// tests of the updater.

#include "update/UpdateProtocol.h"

#include <QBitArray>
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
        bool memoryChanged = false;       // a Write stored bytes in the working memory
        bool committed = false;           // a Commit matched
        bool switched = false;            // GoToApp or Switch made the committed writes live (and kept them)
        bool wentToApplication = false;
    };

    DeviceSimulator(); // memory erased (0xFF)

    // The device holds two memories. Writes, Reads and Commits work on the
    // working memory; the live memory is the one the application runs from
    // and the one that is kept. GoToApp and Switch copy the working memory
    // over the live one in one step, once every written byte was committed;
    // Hello starts a run afresh from the live memory. So a run cut anywhere
    // leaves the live memory as it was before the run or as the run made it.

    // Keeps the live memory (gwsim: its file); the reason when it could not.
    using Store = std::function<std::optional<QString>(const QByteArray &memory)>;
    // Called before GoToApp or Switch is answered when committed writes are
    // to become live: they do only once kept, else the answer is StorageFailed
    // and the old live memory stays.
    void setStore(Store store) { m_store = std::move(store); }
    // Committed writes that have not become live yet.
    bool hasUnstoredChanges() const { return m_pending; }

    Outcome handle(QByteArrayView datagram);

    // The working memory: what Reads answer and Commits check.
    const QByteArray &memory() const { return m_memory; }
    // The live memory: what the application runs from and the store keeps.
    const QByteArray &liveMemory() const { return m_live; }
    // Replaces both memories; false (unchanged) when `bytes` is not exactly the memory size.
    bool setMemory(const QByteArray &bytes);

private:
    Outcome serve(const UpdateProtocol::Packet &request);

    void makeLive(Outcome &out, const UpdateProtocol::Packet &request);

    QByteArray m_memory;
    QByteArray m_live;
    QBitArray m_uncommitted;   // written bytes no matching Commit has covered yet
    Store m_store;
    bool m_pending = false;    // committed writes not yet live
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
