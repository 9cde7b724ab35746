#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

// Registration form shown in the main window's central area. OK checks the input and hands it
// to the main window only when every check passes.
class CDlgRegister : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CDlgRegister)
public:
    explicit CDlgRegister(QWidget *parent = nullptr);

    void reset();

    // Trimmed texts, as they were checked.
    QString name() const;
    QString email() const;
    QString password() const;

    // The message of the first check the (trimmed) input fails, or an empty text when all pass.
    static QString inputError(const QString &name, const QString &email, const QString &password,
                              const QString &confirm);

signals:
    void accepted();
    void cancelled();

public slots:
    void onOk();
    void onCancel();

protected:
    void showEvent(QShowEvent *event) override;
    // Shows a failed check to the user; tests override it to read the message without a modal box.
    virtual void showError(const QString &message);

private:
    QLineEdit *m_nameEdit = nullptr;
    QLineEdit *m_emailEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QLineEdit *m_confirmEdit = nullptr;
    QPushButton *m_registerButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
