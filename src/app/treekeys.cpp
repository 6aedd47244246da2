/*
 * Reads the category tree's node keys: whether a key names a category, and which site a click on a
 * node records.
 */
#include "app/treekeys.h"

QString SiteNodeMark()
{
    return QStringLiteral("父节点");
}

QString SiteOfNodeKey(const QString &key)
{
    const QString trimmed = key.trimmed();
    return IsCategoryKey(trimmed) ? trimmed.section(QLatin1Char('%'), 0, 0) : SiteNodeMark();
}

bool IsCategoryKey(const QString &key)
{
    return key.contains(QLatin1Char('%'));
}
