#pragma once
// The one HTTP request of the program: the maker's version service.

#include <QString>
#include <QUrl>
#include <functional>

class QObject;

namespace VersionService {

inline constexpr int TimeoutMs = 10'000;
inline constexpr qint64 MaxReplyBytes = 64 * 1024;

using Reply = std::function<void(const QString &body)>;

// GETs `url` and returns at once; `done` gets the body as text, or an empty
// text on any failure (no network, refused, an HTTP error status, a body over
// MaxReplyBytes, no answer within TimeoutMs). `done` is not called once
// `context` is gone.
void fetch(const QUrl &url, const QObject *context, Reply done, int timeoutMs = TimeoutMs);

// Tests replace the request; nullptr restores the real one.
void setFetcher(std::function<QString(const QUrl &)> fetcher);

// The reply of the version service, through the installed fetcher. A test
// fetcher answers before this returns.
void askVersionService(const QUrl &url, const QObject *context, Reply done);

} // namespace VersionService
