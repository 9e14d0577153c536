#pragma once

#include <QSettings>
#include <memory>

namespace routing {

// The module's settings file (INI): $ROUTING_SETTINGS, or routing.ini in the user's configuration folder.
QString settingsFilePath();
// Opens it; the first time a file holding passwords is readable by others, a warning goes to the log.
std::unique_ptr<QSettings> openSettings();
// The warning for a settings file that holds passwords and that group or others may read; empty otherwise.
QString settingsExposureWarning(const QSettings& settings);

} // namespace routing
