#pragma once
// The reachability check run before an update: ICMP echo requests to the
// device until two are answered, each waited for up to 400 ms, for at most
// 5 s in all. The outcome is that of the last request sent.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// The IPv4 address (host order) that dotted text names: four parts of number
// text 0..255, leading zeros allowed ("192.168.000.010"), as the address
// fields are read everywhere else. Nothing for anything else: names are never
// looked up.
std::optional<quint32> echoAddress(const QString &target);

// One ICMP echo exchange at a time.
class EchoClient
{
public:
    enum class SendStatus { Sent, CannotResolve, CannotSend };

    virtual ~EchoClient() = default;
    // Resolves `target` as an IPv4 address and sends one echo request carrying `payload`.
    virtual SendStatus send(const QString &target, const QByteArray &payload) = 0;
    // Waits up to `maxMs` for the reply to the last request; its data size, or 0 when none came.
    virtual int waitReply(int maxMs) = 0;
};

struct PingTiming
{
    int attemptMs = 400;
    int totalMs = 5000;
    int pauseMs = 10;
    int answersNeeded = 2;
};

enum PingResult { PingNone = 0, PingAnswered = 1, PingNotAnswered = 2 };

struct PingOutcome
{
    bool ok = false;
    int ping_res = PingNone; // the result of the last request
    int requests = 0;
};

// Milliseconds on a monotonic clock, and the hook that lets windows process events in the pauses.
using Clock = std::function<qint64()>;
using EventPump = std::function<void()>;
// Told the outcome of each request: the reply's size, 0 when none came in time.
using ReplyHandler = std::function<void(int bytes)>;

PingOutcome sendPing(EchoClient &client, const QString &target, const Clock &clock, const EventPump &pump,
                      const PingTiming &timing = {}, const ReplyHandler &onReply = {});
