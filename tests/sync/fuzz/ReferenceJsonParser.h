#pragma once

#include "CJsonItem.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The reader's scanning rules written out literally: every nested group is handed to a new call
// on its own text, which re-scans it. Slow (cost grows with depth) but simple enough to check the
// real reader against on small inputs.
class ReferenceJsonParser
{
public:
    bool parse(const QByteArray &text);

    CJsonItem root;
    QString error;
    QByteArray remainder;

private:
    struct Open
    {
        QChar character;
        int position;
    };
    bool call(const QString &text, CJsonItem *parent);

    QList<Open> m_stack;
};
