/*
 * Builds the maker site's addresses from one server root, taken from the CFX_MAKER_SERVER
 * environment variable or a built-in default.
 */
#include "shell/MakerSite.h"

#include "shell/ShellState.h"

#include <QUrlQuery>

namespace {
const QString DefaultServer = QStringLiteral("https://www.example.com");

QUrl onServer(const QString &path)
{
    return QUrl(makerServer() + path);
}
} // namespace

QString makerServer()
{
    QString server = qEnvironmentVariable("CFX_MAKER_SERVER", DefaultServer);
    // Trailing slashes are dropped so that a path starting with a slash joins with a single
    // separator; a root ending in two slashes loses both.
    while (server.endsWith(u'/'))
        server.chop(1);
    return server;
}

QString makerServerDisplayName()
{
    // Host part only, used as link text.
    return QUrl(makerServer()).host();
}

QUrl homePageUrl()
{
    QUrl url = onServer(QStringLiteral("/HOME/default.asp"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("frompg"), ShellState::SW_Code);
    url.setQuery(query);
    return url;
}

QUrl downloadPageUrl()
{
    QUrl url = onServer(QStringLiteral("/Home/download/download.asp"));
    url.setFragment(ShellState::HW_Code);
    return url;
}

QUrl versionServiceUrl()
{
    QUrl url = onServer(QStringLiteral("/home/download/GetversionSW.asp"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("nomesw"), ShellState::SW_Code);
    url.setQuery(query);
    return url;
}
