#pragma once
// Addresses on the maker's web server. The server is one constant; the
// environment variable CFX_MAKER_SERVER overrides it (tests point it at a
// server on the loopback address).

#include <QString>
#include <QUrl>

QString makerServer();                 // scheme and host, no trailing slash
QString makerServerDisplayName();      // the host, as the web address label shows it
QUrl homePageUrl();                    // /HOME/default.asp?frompg=<software code>
QUrl downloadPageUrl();                // /Home/download/download.asp#<hardware code>
QUrl versionServiceUrl();              // /home/download/GetversionSW.asp?nomesw=<software code>
