#pragma once

#include <QList>
#include <QString>

// One node of a parsed reply: a name, a text value and owned children in text order.
// Numbers and words stay as the text that stood in the reply.
class CJsonItem
{
public:
    CJsonItem() = default;
    explicit CJsonItem(const QString &name, const QString &value = QString());
    virtual ~CJsonItem();
    CJsonItem(const CJsonItem &) = delete;
    CJsonItem &operator=(const CJsonItem &) = delete;

    QString name;
    QString value;
    QList<CJsonItem *> children;

    // Appends a new owned child and returns it.
    CJsonItem *addChild(const QString &name, const QString &value = QString());

    // Depth first in text order; the node itself counts when its name matches.
    CJsonItem *findItem(const QString &name, bool recursive) const;
    // Leaves out untouched when there is no such node.
    bool findValue(const QString &name, QString &out, bool recursive) const;

    void clear();
};
