#include "sites/newxing/newxingaddress.h"

#include "util/textcuts.h"

QString CutNewxingAddress(const QString &page)
{
    // DropHead with no extra never fails: a missing marker keeps everything.
    QString text = DropHead(page, QStringLiteral("下载地址1"), 0);
    const qsizetype bracket = text.indexOf(QLatin1Char(')'));
    if (bracket >= 0)
        text.truncate(bracket);
    text = ReplaceAll(text, QStringLiteral("amp;"), QString());
    text = ReplaceAll(text, QStringLiteral("载地址1','"), QString());
    return ReplaceAll(text, QStringLiteral("',0,8"), QString());
}
