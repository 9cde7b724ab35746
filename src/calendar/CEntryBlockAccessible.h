#pragma once

#include <QAccessibleInterface>
#include <QPointer>
#include <QWidget>

class CEntryBlock;

// One painted block of a grid or header as an accessible child without an object of its own:
// it finds its block by index each time, so it never outlives what it describes.
class CEntryBlockAccessible : public QAccessibleInterface
{
public:
    CEntryBlockAccessible(QWidget *host, int index);

    QWidget *host() const { return m_host; }
    int index() const { return m_index; }
    CEntryBlock *block() const;

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QVector<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match = QAccessible::AllRelations) const override;
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *child) const override;
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text type, const QString &text) override;
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;

private:
    QPointer<QWidget> m_host;
    int m_index = 0;
};
