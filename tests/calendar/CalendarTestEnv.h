#pragma once

#include "CSettings.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

// Settings of a throw-away store in a temporary home, published as the global settings,
// so that tests can switch the first day of the week and the lunar labels.
class CalendarTestEnv
{
public:
    CalendarTestEnv()
    {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        m_settings = std::make_unique<CSettings>(
            QStringLiteral("Vantrel Software Test"),
            QStringLiteral("Mirelo-calendar-%1").arg(QCoreApplication::applicationPid()));
        setGlobalSettings(m_settings.get());
    }
    ~CalendarTestEnv() { setGlobalSettings(nullptr); }

    bool isValid() const { return m_home.isValid(); }
    QString path(const QString &name) const { return m_home.filePath(name); }
    CSettings *settings() const { return m_settings.get(); }

private:
    QTemporaryDir m_home;
    std::unique_ptr<CSettings> m_settings;
};
