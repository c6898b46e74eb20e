#pragma once
// With --json, standard output holds JSON whatever happens: a failure is one
// object {"error": reason} there, while the reason also goes to standard error.

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstdio>

inline void printJsonError(const QString &reason)
{
    const QByteArray line = QJsonDocument(QJsonObject{{QStringLiteral("error"), reason}}).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}
