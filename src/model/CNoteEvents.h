#pragma once

#include <QObject>

class CNoteItem;

// The changes of every note, in one place: a view listing 100k notes connects here once instead
// of to each note (four connections a note were most of such a listing's time). Notes are
// announced here right after their own signal of the same name.
class CNoteEvents : public QObject
{
    Q_OBJECT
public:
    static CNoteEvents *instance();

signals:
    void noteAboutToChange(CNoteItem *note);
    void noteDataChanged(CNoteItem *note);
    void noteStateChanged(CNoteItem *note);
    // From the note's destructor body: still a CNoteItem.
    void noteDeleting(CNoteItem *note);
};
