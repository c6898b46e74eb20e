/*
 * Builds the addresses the program opens on the maker's server. Each one is the server base joined
 * with a fixed path, plus a query item or a fragment taken from the device codes. The base is read
 * from the environment again on every call.
 */
#include "app/MakerSite.h"

#include "app/ProgramState.h"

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
    // Trailing slashes are chopped because every path here starts with one. A base ending in "//"
    // still yields exactly one slash before the path.
    while (server.endsWith(u'/'))
        server.chop(1);
    return server;
}

QString makerServerDisplayName()
{
    // host() drops the scheme, port and path, so the label shows only the host name.
    return QUrl(makerServer()).host();
}

QUrl homePageUrl()
{
    QUrl url = onServer(QStringLiteral("/HOME/default.asp"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("frompg"), Device::SoftwareCode);
    url.setQuery(query);
    return url;
}

QUrl downloadPageUrl()
{
    QUrl url = onServer(QStringLiteral("/Home/download/download.asp"));
    url.setFragment(Device::HardwareCode);
    return url;
}

QUrl versionServiceUrl()
{
    QUrl url = onServer(QStringLiteral("/home/download/GetversionSW.asp"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("nomesw"), Device::SoftwareCode);
    url.setQuery(query);
    return url;
}
