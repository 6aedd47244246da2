#include "cli/rowsinput.h"

#include "catalog/sitecatalog.h"
#include "cli/rowjson.h"
#include "sites/site.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// The entry name a downloaded file was named after: "NAME(2).rar" and
// "NAME.rar" give "NAME".
QString nameOfFile(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    if (name.endsWith(QLatin1String(".rar"), Qt::CaseInsensitive))
        name.chop(4);
    static const QRegularExpression numbered(QStringLiteral("\\(\\d+\\)$"));
    return name.remove(numbered);
}

// The row of one line, or why there is none.
std::optional<ResultItem> rowOf(const QByteArray &line, const SiteCatalog &sites, QString &why)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (!document.isObject()) {
        why = document.isNull() ? parseError.errorString() : QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    ResultItem row;
    for (int f = 0; f < FieldCount; ++f) {
        const QJsonValue value = object.value(QLatin1String(RowJsonKeys[f]));
        // A history line's "size" is the file's byte count, not the
        // listing's text: the row goes without one.
        if (Field(f) == Field::Size && value.isDouble())
            continue;
        if (!value.isUndefined() && !value.isString()) {
            why = QStringLiteral("\"%1\" is not a text").arg(QLatin1String(RowJsonKeys[f]));
            return std::nullopt;
        }
        row.setField(Field(f), value.toString());
    }
    const QJsonValue site = object.value(QLatin1String("site"));
    if (!site.isString() || !sites.site(site.toString())) {
        why = QStringLiteral("\"site\" names no site (Codefans or Newxing)");
        return std::nullopt;
    }
    // The catalog's own spelling, as listed rows carry it.
    row.site = sites.site(site.toString())->id();
    // A history line names the file, not the entry.
    const QJsonValue file = object.value(QLatin1String("file"));
    if (row.name.isEmpty() && file.isString())
        row.name = nameOfFile(file.toString());
    if (row.name.isEmpty() || row.fileId.isEmpty()) {
        why = QStringLiteral("a row needs a \"name\" and a \"fileId\"");
        return std::nullopt;
    }
    return row;
}

} // namespace

std::optional<QVector<ResultItem>> ReadInputRows(std::FILE *input, const SiteCatalog &sites, QString &error)
{
    QVector<ResultItem> rows;
    QByteArray line;
    int number = 1;
    // The line in `line`, when it is one; false when it ends the input.
    const auto take = [&]() -> bool {
        if (line.trimmed().isEmpty())
            return true;
        QString why;
        std::optional<ResultItem> row = rowOf(line, sites, why);
        if (!row) {
            error = QStringLiteral("line %1: %2").arg(number).arg(why);
            return false;
        }
        if (rows.size() == MaxInputRows) {
            error = QStringLiteral("more than %1 rows").arg(MaxInputRows);
            return false;
        }
        rows.append(std::move(*row));
        return true;
    };
    for (;;) {
        const int c = getc_unlocked(input);
        if (c == EOF) {
            if (std::ferror(input)) {
                error = QStringLiteral("cannot be read");
                return std::nullopt;
            }
            // The last line may have no line feed.
            return take() ? std::optional(rows) : std::nullopt;
        }
        if (c == '\n') {
            if (!take())
                return std::nullopt;
            line.clear();
            ++number;
        } else if (line.size() == MaxInputLineBytes) {
            error = QStringLiteral("line %1 is longer than %2 bytes").arg(number).arg(MaxInputLineBytes);
            return std::nullopt;
        } else {
            line.append(char(c));
        }
    }
}
