#pragma once
// The one HTTP request of the program: the maker's version service.

#include <QString>
#include <QUrl>
#include <functional>

namespace VersionService {

inline constexpr int TimeoutMs = 10'000;
inline constexpr qint64 MaxReplyBytes = 64 * 1024;

// GETs `url` and returns the body as text; empty on any failure (no network,
// refused, an HTTP error status, a body over MaxReplyBytes, no answer within
// TimeoutMs). While it waits the windows repaint but take no input.
QString fetch(const QUrl &url, int timeoutMs = TimeoutMs);

// Tests replace the request; nullptr restores the real one.
void setFetcher(std::function<QString(const QUrl &)> fetcher);

// The reply of the version service, through the installed fetcher.
QString askVersionService(const QUrl &url);

} // namespace VersionService
