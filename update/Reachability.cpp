#include "update/Reachability.h"

PingOutcome sendPing(EchoClient &client, const QString &target, const Clock &clock, const EventPump &pump,
                      const PingTiming &timing, const ReplyHandler &onReply)
{
    PingOutcome out;
    const qint64 start = clock();
    const QByteArray payload = target.toUtf8();
    int answered = 0;
    for (;;) {
        const qint64 attemptStart = clock();
        if (client.send(target, payload) != EchoClient::SendStatus::Sent)
            return out; // ping_res keeps the result of the last request, if any
        ++out.requests;

        // Wait for the reply in short pauses, letting the windows breathe.
        for (;;) {
            const int bytes = client.waitReply(timing.pauseMs);
            if (bytes > 0) {
                out.ping_res = PingAnswered;
                if (onReply)
                    onReply(bytes);
                break;
            }
            if (pump)
                pump();
            if (clock() - attemptStart >= timing.attemptMs) {
                out.ping_res = PingNotAnswered;
                if (onReply)
                    onReply(0);
                break;
            }
        }

        if (out.ping_res == PingAnswered && ++answered >= timing.answersNeeded)
            break;
        if (clock() - start > timing.totalMs)
            break;
    }
    out.ok = out.ping_res == PingAnswered;
    return out;
}
