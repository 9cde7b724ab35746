#pragma once

#include <QDateTime>
#include <QString>
#include <QTableWidgetItem>

class CNoteItem;

// One cell of the find table. It keeps only the note and what the tool tip showed at listing
// time; text and icon are read from the note when the view asks, so listing many notes costs
// no formatting and the type icons are decoded once for all rows.
class CFindRowItem : public QTableWidgetItem
{
public:
    enum Column { ColumnType, ColumnDateTime, ColumnTitle, ColumnCount };
    // The row's note travels in the first cell's user data.
    static constexpr int NoteRole = Qt::UserRole;

    CFindRowItem(CNoteItem *note, Column column);

    CNoteItem *note() const { return m_note; }
    QVariant data(int role) const override;
    QTableWidgetItem *clone() const override;

    static QString dateTimeText(int type, const QDateTime &setAt);

private:
    CNoteItem *m_note;
    Column m_column;
    // Tool tips keep the values of the listing.
    int m_listedType;
    QDateTime m_listedSetAt;
    QString m_listedTitle;
};
