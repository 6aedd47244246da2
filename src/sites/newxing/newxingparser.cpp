/*
 * Cuts a Newxing list page into rows. Page 1 first gives the total and a page count derived from
 * it. Then the list between mainListTitle and the total is stripped of spacing and split at each
 * mainSoftName, giving one row per piece that is not blank. Any CutError stops the work and is
 * stored in parsed.error, and the rows appended before it stay.
 */
#include "sites/newxing/newxingparser.h"

#include "util/textcuts.h"

#include <cmath>
#include <limits>

namespace {

QString pageCountOf(const QString &total)
{
    // The total's leading number is rounded half to even. A total of 45 gives 45 / 20 = 2 with
    // remainder 5, so 3 pages; a total of 40 gives exactly 2.
    const double c = RoundHalfEven(LeadingNumber(total));
    // Inside the 32-bit range the count is divided in integer arithmetic and rounded up. Outside
    // it, the double is divided, ceiled and printed with no decimals.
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
    // The file name is kept up to ".h", then only the part after its last underscore. For example,
    // abc_123.html gives abc_123, then 123.
    QString f = KeepHead(UrlFileName(pageUrl), QStringLiteral(".h"));
    if (f.contains(QLatin1Char('_')))
        f = f.right(f.size() - 1 - BeforeLastUnderscore(f).size());
    return f;
}

// The entry list less its spacing, in one pass.
QString entryText(QStringView h)
{
    // The chain is built once and reused on every call. It removes spaces, tabs and CR LF pairs so
    // the markers below match spacing-free text.
    static const ReplaceChain steps = ReplaceChain()
                                          .replace(QStringLiteral(" "), QString())
                                          .replace(QStringLiteral("\t"), QString())
                                          .replace(QStringLiteral("\r\n"), QString());
    return steps.apply(h);
}

} // namespace

ParsedPage ParseNewxingPage(const QString &page, int n, const QString &newxingBase, bool haveEarlierRows)
{
    ParsedPage parsed;
    parsed.listFound = page.contains(QStringLiteral("mainListTitle"));
    try {
        // Only page 1 is cut for the total; later pages leave pageCount and totalText unset.
        if (n == 1) {
            QStringView t = DropHead(QStringView(page), u"><b>总数：", 0);
            t = KeepHead(t, u"</b><b>");
            parsed.totalText = DropHead(t, u"：", 0).toString();
            parsed.pageCount = pageCountOf(*parsed.totalText);
        }

        QStringView list = DropHead(QStringView(page), u"mainListTitle", 0);
        list = KeepHead(list, u"<b>总数");
        list = DropHead(list, u"mainListInfo", 0);
        const QString entries = entryText(list);
        const QStringView h = DropHead(QStringView(entries), u"><ahref=", 0);

        const QString category = QStringLiteral("新星网络提供");
        for (const QStringView e : SplitAt(h, u"mainSoftName")) {
            if (IsBlank(e)) {
                // A blank piece marks the row before it; with none, the run ends.
                if (parsed.rows.isEmpty() && !haveEarlierRows)
                    throw CutError("a blank entry before any row");
                continue;
            }
            ResultItem row;
            const QStringView name = DropHead(KeepHead(e, u"</a>"), u"title=", 0);
            row.name = ReplaceAll(KeepHead(name, u"\">").toString(), QStringLiteral("itle=\""), QString());
            const QStringView size = KeepHead(DropHead(e, u"mainListSize", 0), u"</div>");
            row.size = DropHead(size, u">", 0).toString();
            const QStringView runEnv = KeepHead(DropHead(e, u"运行环境", 0), u"</div>");
            row.runEnv = DropHead(runEnv, u">", 0).toString();
            const QStringView updated = KeepHead(DropHead(e, u"Date", 0), u"</em>");
            row.updated = DropHead(DropHead(updated, u"Date", 0), u">", 0).toString();
            const QStringView intro = KeepHead(DropHead(e, u"soft_content", 0), u"</div>");
            row.intro = DropHead(intro, u">·", 1).toString();
            const QStringView path = KeepHead(DropHead(e, u"ahref=\"", 0), u"\"title=");
            row.pageUrl = newxingBase + DropHead(path, u"\"", 0).toString();
            row.fileId = fileIdOf(row.pageUrl);
            // Every Newxing row gets the same fixed caption rather than a category cut from the
            // entry.
            row.category = category;
            row.checked = true;
            parsed.rows.append(row);
        }
    } catch (const CutError &e) {
        parsed.error = QString::fromUtf8(e.what());
    }
    return parsed;
}
