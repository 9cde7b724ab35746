#pragma once

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;

// Login form shown in the main window's central area. It checks nothing: OK hands whatever was
// typed to the main window, which sends it to the server.
class CDlgLogin : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CDlgLogin)
public:
    explicit CDlgLogin(QWidget *parent = nullptr);

    void reset();
    void setAlways(bool always);
    void setName(const QString &name);
    void setPassword(const QString &password);

    // Texts exactly as typed: a password may begin or end with blanks.
    QString name() const;
    QString password() const;
    bool always() const;

signals:
    void accepted();
    void cancelled();

protected slots:
    void onOk();
    void onCancel();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *m_nameEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QCheckBox *m_alwaysCheck = nullptr;
    QPushButton *m_loginButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
