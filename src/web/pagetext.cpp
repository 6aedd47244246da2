/*
 * Decodes page bytes with a named character set through QStringDecoder, giving nothing when Qt
 * knows no such set.
 */
#include "web/pagetext.h"

#include <QStringDecoder>

std::optional<QString> PageText(const QByteArray &bytes, const QString &charset)
{
    // Trimmed and compared case-insensitively, so " GB2312 " also becomes GBK.
    QByteArray name = charset.trimmed().toLatin1();
    if (name.compare("gb2312", Qt::CaseInsensitive) == 0)
        name = "GBK";
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid())
        return std::nullopt;
    return decoder.decode(bytes);
}

QString SitePageText(const QByteArray &bytes)
{
    return *PageText(bytes, QStringLiteral("gb2312"));
}
