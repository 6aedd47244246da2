#pragma once

#include <qnamespace.h>

class QTreeWidget;
class QTreeWidgetItem;
class QString;
class SiteCatalog;

// Role under which each tree node keeps its key ("Codefans", "Codefans%vbCode").
constexpr int NodeKeyRole = Qt::UserRole;

// Fills an empty tree with the catalog's two site nodes and their
// categories, and expands the first site.
void BuildSiteTree(QTreeWidget *tree, const SiteCatalog &catalog);

// The key of a node, or the empty text for no node.
QString nodeKey(const QTreeWidgetItem *node);
