#pragma once

#include <QImage>
#include <QString>

class PageFetcher;

// The picture at an http or https address, fetched with the page fetcher's
// wait (the event loop runs meanwhile), or in a local file given as a path
// or a file: URL. Any format Qt's image readers recognise from the bytes
// themselves. A null image whenever the picture cannot be had.
QImage LoadPic(const QString &path, const PageFetcher &fetcher);
