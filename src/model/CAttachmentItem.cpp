/*
 * Extends the entity's comparison and copy with the file name; content counts in a comparison
 * through its md5 alone.
 */
#include "CAttachmentItem.h"

CAttachmentItem::CAttachmentItem(QObject *parent)
    : CEntityItem(parent)
{
}

bool CAttachmentItem::operator==(const CAttachmentItem &other) const
{
    return CEntityItem::operator==(other) && m_fileName == other.m_fileName;
}

void CAttachmentItem::copyFrom(const CAttachmentItem &other)
{
    CEntityItem::copyFrom(other, false);
    m_fileName = other.m_fileName;
}
