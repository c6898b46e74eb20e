/*
 * Sends echo requests one after another and waits for each in short pauses, pumping events between
 * them. It stops when enough replies have come in overall or the total time has run out.
 */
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
            return out; // pingResult keeps the result of the last request, if any
        ++out.requests;

        // Wait for the reply in short pauses, letting the windows breathe.
        for (;;) {
            const int bytes = client.waitReply(timing.pauseMs);
            if (bytes > 0) {
                out.pingResult = PingAnswered;
                if (onReply)
                    onReply(bytes);
                break;
            }
            if (pump)
                pump();
            if (clock() - attemptStart >= timing.attemptMs) {
                out.pingResult = PingNotAnswered;
                if (onReply)
                    onReply(0);
                break;
            }
        }

        // Answers are counted overall, not in a row: answered, unanswered, answered ends with ok.
        if (out.pingResult == PingAnswered && ++answered >= timing.answersNeeded)
            break;
        // This is checked only after an attempt. With the defaults and no replies, 12 attempts
        // reach about 4800 ms and the 13th passes 5000, so about 13 requests are sent.
        if (clock() - start > timing.totalMs)
            break;
    }
    out.ok = out.pingResult == PingAnswered;
    return out;
}
