#pragma once

#include <QCoreApplication>

class CDatabaseManager;
class QWidget;

// Builds the search index of notes that are not in it yet (all of them in a file from before
// the index), with a progress dialog when that takes more than a moment.
class CTextIndexProgress
{
    Q_DECLARE_TR_FUNCTIONS(CTextIndexProgress)

public:
    static void build(CDatabaseManager &database, QWidget *parent);

private:
    CTextIndexProgress() = default;
};
