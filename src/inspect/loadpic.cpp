/*
 * Reads a picture's bytes from the web or from disk and lets Qt decode them; every failure ends in
 * a null image.
 */
#include "inspect/loadpic.h"

#include "web/pagefetcher.h"

#include <QFile>
#include <QUrl>

QImage LoadPic(const QString &path, const PageFetcher &fetcher)
{
    if (path.isEmpty())
        return QImage();
    const QUrl url(path, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    QByteArray bytes;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        try {
            bytes = fetcher.GetPageBytes(path);
        } catch (const FetchError &) {
            return QImage();
        }
    } else {
        // A file: URL becomes its local path; any other text, a plain path included, is opened as
        // given.
        QFile file(url.isLocalFile() ? url.toLocalFile() : path);
        if (!file.open(QIODevice::ReadOnly))
            return QImage();
        bytes = file.readAll();
    }
    return QImage::fromData(bytes);
}
