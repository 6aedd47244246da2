/*
 * Builds and reads the two-level site tree. BuildSiteTree adds one node per catalog site with its
 * categories beneath it, keeping each node's key under NodeKeyRole; nodeKey reads it back.
 * SiteTree turns Enter on a current node into enterPressed.
 */
#include "app/sitetree.h"

#include "catalog/sitecatalog.h"

#include <QKeyEvent>

void SiteTree::keyPressEvent(QKeyEvent *event)
{
    // With no current node, Enter goes to the tree's default handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        emit enterPressed();
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void BuildSiteTree(QTreeWidget *tree, const SiteCatalog &catalog)
{
    for (const CatalogSite &site : catalog.sites()) {
        auto *siteNode = new QTreeWidgetItem(tree, {site.caption});
        siteNode->setData(0, NodeKeyRole, site.id);
        for (const CatalogCategory &category : site.categories) {
            auto *node = new QTreeWidgetItem(siteNode, {category.caption});
            node->setData(0, NodeKeyRole, category.key);
        }
    }
    if (tree->topLevelItemCount() > 0)
        tree->topLevelItem(0)->setExpanded(true);
}

QString nodeKey(const QTreeWidgetItem *node)
{
    return node ? node->data(0, NodeKeyRole).toString() : QString();
}
