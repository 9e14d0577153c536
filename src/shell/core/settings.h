#pragma once

#include <QSettings>
#include <memory>

namespace routing {

// The module's settings file (INI): $ROUTING_SETTINGS, or routing.ini in the user's configuration folder.
QString settingsFilePath();
std::unique_ptr<QSettings> openSettings();

} // namespace routing
