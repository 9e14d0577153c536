#include "shell/core/settings.h"

#include <QStandardPaths>

namespace routing {

QString settingsFilePath()
{
    const QString fromEnvironment = qEnvironmentVariable("ROUTING_SETTINGS");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/routing/routing.ini");
}

std::unique_ptr<QSettings> openSettings()
{
    return std::make_unique<QSettings>(settingsFilePath(), QSettings::IniFormat);
}

} // namespace routing
