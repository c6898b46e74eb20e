#pragma once
// The reachability check run before an update: ICMP echo requests to the
// device until two are answered, each waited for up to 400 ms, for at most
// 5 s in all. The outcome is that of the last request sent.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// One ICMP echo exchange at a time.
class EchoClient
{
public:
    enum class SendStatus { Sent, CannotResolve, CannotSend };

    virtual ~EchoClient() = default;
    // Reads `target` as dotted IPv4 (ipv4Address) and sends one echo request carrying `payload`.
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
    int pingResult = PingNone; // the result of the last request
    int requests = 0;
};

// Milliseconds on a monotonic clock, and the hook that lets windows process events in the pauses.
using Clock = std::function<qint64()>;
using EventPump = std::function<void()>;
// Told the outcome of each request: the reply's size, 0 when none came in time.
using ReplyHandler = std::function<void(int bytes)>;

PingOutcome sendPing(EchoClient &client, const QString &target, const Clock &clock, const EventPump &pump,
                      const PingTiming &timing = {}, const ReplyHandler &onReply = {});
