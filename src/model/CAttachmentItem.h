#pragma once

#include "CEntityItem.h"

// A file attached to a note; owned by its note. Declares no meta-object of its own.
class CAttachmentItem : public CEntityItem
{
public:
    explicit CAttachmentItem(QObject *parent = nullptr);

    QString fileName() const { return m_fileName; }
    void setFileName(const QString &name) { m_fileName = name; }

    bool operator==(const CAttachmentItem &other) const;
    bool operator!=(const CAttachmentItem &other) const { return !(*this == other); }
    // Attachments never carry content, so the copy leaves it out.
    void copyFrom(const CAttachmentItem &other);

private:
    QString m_fileName;
};
