#pragma once

#include <QString>

// The archive path that a Newxing address page gives: the text after the
// first character of the first "下载地址1", up to the first ")", less every
// "amp;", "载地址1','" and "',0,8". The cuts are forgiving: a missing marker
// or ")" leaves the text as it is.
QString CutNewxingAddress(const QString &page);
