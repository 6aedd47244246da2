/*
 * Splits output at newlines and turns each non-blank line into a map; a line that is not a JSON
 * object gives an empty map.
 */
#include "jsonlines.h"

#include <QJsonDocument>
#include <QJsonObject>

QList<QVariantMap> jsonLines(const QByteArray &out)
{
    QList<QVariantMap> rows;
    for (const QByteArray &line : out.split('\n')) {
        if (!line.trimmed().isEmpty())
            rows << QJsonDocument::fromJson(line).object().toVariantMap();
    }
    return rows;
}
