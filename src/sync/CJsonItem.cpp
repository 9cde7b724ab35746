/*
 * Builds and searches a tree whose nodes own their children through raw pointers: deleting or
 * clearing a node frees everything below it, and pointers got earlier from addChild() or
 * findItem() into that part dangle.
 */
#include "CJsonItem.h"

#include <utility>

CJsonItem::CJsonItem(const QString &name, const QString &value)
    : name(name)
    , value(value)
{
}

CJsonItem::~CJsonItem()
{
    clear();
}

CJsonItem *CJsonItem::addChild(const QString &childName, const QString &childValue)
{
    auto *child = new CJsonItem(childName, childValue);
    children.append(child);
    return child;
}

CJsonItem *CJsonItem::findItem(const QString &wanted, bool recursive) const
{
    if (name == wanted)
        return const_cast<CJsonItem *>(this);
    // The first match wins: with children b (holding x) and then x, a recursive search for x
    // returns the one inside b, a flat search the second child.
    for (CJsonItem *child : children) {
        if (child->name == wanted)
            return child;
        if (recursive) {
            if (CJsonItem *found = child->findItem(wanted, true))
                return found;
        }
    }
    return nullptr;
}

bool CJsonItem::findValue(const QString &wanted, QString &out, bool recursive) const
{
    const CJsonItem *found = findItem(wanted, recursive);
    if (!found)
        return false;
    out = found->value;
    return true;
}

void CJsonItem::clear()
{
    name.clear();
    value.clear();
    // Take the list first so a child's destructor never sees a half-emptied parent.
    const QList<CJsonItem *> owned = std::exchange(children, {});
    for (CJsonItem *child : owned)
        delete child;
}
