/*
 * Sends the single HTTP request to the version service, or passes it to a function that a test
 * installed. fetch sends one GET with cookies and caching off. It collects the body in shared
 * storage while capping its size, and arms its own deadline timer. When the request finishes it
 * reports the text, or an empty string, through the callback. askVersionService chooses between
 * the installed function, which answers at once, and fetch.
 */
#include "app/VersionService.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace VersionService {

namespace {
// A function-local static, so the stored function exists on first use. An empty function means no
// test fetcher is installed.
std::function<QString(const QUrl &)> &installed()
{
    static std::function<QString(const QUrl &)> fetcher;
    return fetcher;
}
} // namespace

void fetch(const QUrl &url, const QObject *context, Reply done, int timeoutMs)
{
    // The manager belongs to the request, not to `context`: it ends by itself
    // (answer, failure or timeout) and only then is `context` looked at.
    auto *manager = new QNetworkAccessManager(QCoreApplication::instance());
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // The transfer timeout aborts the request when no bytes arrive for that long. The deadline
    // timer below caps the request's total time.
    request.setTransferTimeout(timeoutMs);

    QNetworkReply *reply = manager->get(request);
    auto body = std::make_shared<QByteArray>();
    auto failed = std::make_shared<bool>(false);
    // The timer is a child of the reply, so it is destroyed with the reply.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, failed] {
        *failed = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, failed] {
        *body += reply->read(MaxReplyBytes + 1 - body->size());
        if (body->size() > MaxReplyBytes) {
            *failed = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, manager,
                     [manager, reply, body, failed, guard = QPointer<const QObject>(context), done = std::move(done)] {
                         // Data that arrived after the last readyRead is collected here before the
                         // result is judged.
                         if (!*failed && reply->bytesAvailable() > 0)
                             *body += reply->read(MaxReplyBytes + 1 - body->size());
                         // An abort by the timer or by the size cap sets failed, so both cases
                         // give an empty result.
                         const bool ok = !*failed && reply->error() == QNetworkReply::NoError
                                         && body->size() <= MaxReplyBytes;
                         // Deleting the manager later also takes its reply and the timer. done
                         // runs only while context still exists.
                         manager->deleteLater();
                         if (guard)
                             done(ok ? QString::fromUtf8(*body) : QString());
                     });
    deadline->start(timeoutMs);
}

void setFetcher(std::function<QString(const QUrl &)> fetcher)
{
    installed() = std::move(fetcher);
}

void askVersionService(const QUrl &url, const QObject *context, Reply done)
{
    // An installed fetcher runs synchronously, and context is not checked on that path.
    if (installed())
        done(installed()(url));
    else
        fetch(url, context, std::move(done));
}

} // namespace VersionService
