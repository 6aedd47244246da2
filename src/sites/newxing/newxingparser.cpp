#include "sites/newxing/newxingparser.h"

#include "util/textcuts.h"

#include <cmath>
#include <limits>

namespace {

QString pageCountOf(const QString &total)
{
    const double c = RoundHalfEven(LeadingNumber(total));
    if (c <= std::numeric_limits<qint32>::max() && c >= std::numeric_limits<qint32>::min()) {
        const qint32 count = qint32(c);
        return QString::number(count / NewxingEntriesPerPage + (count % NewxingEntriesPerPage != 0 ? 1 : 0));
    }
    // A total past a 32-bit count states more pages than a listing reads;
    // the page's rows still count, and the listing tells where it stopped.
    return QString::number(std::ceil(c / NewxingEntriesPerPage), 'f', 0);
}

QString fileIdOf(const QString &pageUrl)
{
    QString f = KeepHead(UrlFileName(pageUrl), QStringLiteral(".h"));
    if (f.contains(QLatin1Char('_')))
        f = f.right(f.size() - 1 - BeforeLastUnderscore(f).size());
    return f;
}

} // namespace

ParsedPage ParseNewxingPage(const QString &page, int n, const QString &newxingBase, bool haveEarlierRows)
{
    ParsedPage parsed;
    parsed.listFound = page.contains(QStringLiteral("mainListTitle"));
    try {
        if (n == 1) {
            QString t = DropHead(page, QStringLiteral("><b>总数："), 0);
            t = KeepHead(t, QStringLiteral("</b><b>"));
            parsed.totalText = DropHead(t, QStringLiteral("："), 0);
            parsed.pageCount = pageCountOf(*parsed.totalText);
        }

        QString h = DropHead(page, QStringLiteral("mainListTitle"), 0);
        h = KeepHead(h, QStringLiteral("<b>总数"));
        h = DropHead(h, QStringLiteral("mainListInfo"), 0);
        h = ReplaceAll(h, QStringLiteral(" "), QString());
        h = ReplaceAll(h, QStringLiteral("\t"), QString());
        h = ReplaceAll(h, QStringLiteral("\r\n"), QString());
        h = DropHead(h, QStringLiteral("><ahref="), 0);

        const QString category = QStringLiteral("新星网络提供");
        for (const QString &e : SplitAt(h, QStringLiteral("mainSoftName"))) {
            if (IsBlank(e)) {
                // A blank piece marks the row before it; with none, the run ends.
                if (parsed.rows.isEmpty() && !haveEarlierRows)
                    throw CutError("a blank entry before any row");
                continue;
            }
            ResultItem row;
            QString name = DropHead(KeepHead(e, QStringLiteral("</a>")), QStringLiteral("title="), 0);
            row.name = ReplaceAll(KeepHead(name, QStringLiteral("\">")), QStringLiteral("itle=\""), QString());
            QString size = KeepHead(DropHead(e, QStringLiteral("mainListSize"), 0), QStringLiteral("</div>"));
            row.size = DropHead(size, QStringLiteral(">"), 0);
            QString runEnv = KeepHead(DropHead(e, QStringLiteral("运行环境"), 0), QStringLiteral("</div>"));
            row.runEnv = DropHead(runEnv, QStringLiteral(">"), 0);
            QString updated = KeepHead(DropHead(e, QStringLiteral("Date"), 0), QStringLiteral("</em>"));
            row.updated = DropHead(DropHead(updated, QStringLiteral("Date"), 0), QStringLiteral(">"), 0);
            QString intro = KeepHead(DropHead(e, QStringLiteral("soft_content"), 0), QStringLiteral("</div>"));
            row.intro = DropHead(intro, QStringLiteral(">·"), 1);
            QString path = KeepHead(DropHead(e, QStringLiteral("ahref=\""), 0), QStringLiteral("\"title="));
            row.pageUrl = newxingBase + DropHead(path, QStringLiteral("\""), 0);
            row.fileId = fileIdOf(row.pageUrl);
            row.category = category;
            row.checked = true;
            parsed.rows.append(row);
        }
    } catch (const CutError &e) {
        parsed.error = QString::fromUtf8(e.what());
    }
    return parsed;
}
