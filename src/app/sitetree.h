#pragma once

#include <QTreeWidget>

class QString;
class SiteCatalog;

// Role under which each tree node keeps its key ("Codefans", "Codefans%vbCode").
constexpr int NodeKeyRole = Qt::UserRole;

// The category tree. Enter (and keypad Enter) on a node asks for what a
// double-click does (enterPressed); the key goes no further.
class SiteTree : public QTreeWidget
{
    Q_OBJECT

public:
    using QTreeWidget::QTreeWidget;

signals:
    void enterPressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// Fills an empty tree with the catalog's two site nodes and their
// categories, and expands the first site.
void BuildSiteTree(QTreeWidget *tree, const SiteCatalog &catalog);

// The key of a node, or the empty text for no node.
QString nodeKey(const QTreeWidgetItem *node);
