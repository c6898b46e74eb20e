#include "app/VersionService.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace VersionService {

namespace {
std::function<QString(const QUrl &)> &installed()
{
    static std::function<QString(const QUrl &)> fetcher;
    return fetcher;
}
} // namespace

QString fetch(const QUrl &url, int timeoutMs)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setTransferTimeout(timeoutMs);

    QNetworkReply *reply = manager.get(request);
    QByteArray body;
    bool failed = false;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, [&] {
        failed = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        body += reply->read(MaxReplyBytes + 1 - body.size());
        if (body.size() > MaxReplyBytes) {
            failed = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!failed && reply->bytesAvailable() > 0)
        body += reply->read(MaxReplyBytes + 1 - body.size());
    failed = failed || reply->error() != QNetworkReply::NoError || body.size() > MaxReplyBytes;
    reply->deleteLater();
    return failed ? QString() : QString::fromUtf8(body);
}

void setFetcher(std::function<QString(const QUrl &)> fetcher)
{
    installed() = std::move(fetcher);
}

QString askVersionService(const QUrl &url)
{
    return installed() ? installed()(url) : fetch(url);
}

} // namespace VersionService
