#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>
#include <utility>

namespace routing::test {

// A settings file of the test's own, with the given "group/key" values, that ROUTING_SETTINGS names while
// this lives (the module, and the programs the test starts, read it).
class ScopedSettings {
public:
    explicit ScopedSettings(const QList<std::pair<QString, QVariant>>& values)
    {
        const QString path = m_dir.filePath(QStringLiteral("routing.ini"));
        {
            QSettings settings(path, QSettings::IniFormat);
            for (const auto& [key, value] : values)
                settings.setValue(key, value);
        }
        // As a site keeps a file of passwords: the module warns about one others may read.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        qputenv("ROUTING_SETTINGS", path.toLocal8Bit());
    }
    ~ScopedSettings() { qputenv("ROUTING_SETTINGS", m_previous); }
    ScopedSettings(const ScopedSettings&) = delete;
    ScopedSettings& operator=(const ScopedSettings&) = delete;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous = qgetenv("ROUTING_SETTINGS");
};

} // namespace routing::test
