#pragma once

#include <QSettings>
#include <QStringList>
#include <memory>
#include <vector>

namespace routing {

// The module's settings: the user's file ($ROUTING_SETTINGS, or routing.ini in the user's configuration
// folder) over the machine's ($ROUTING_SYSTEM_SETTINGS, or routing/routing.ini in each $XDG_CONFIG_DIRS folder,
// then /etc/routing/routing.ini). A key of the user's file wins; a key it lacks comes from the machine's.
class Settings {
public:
    Settings();
    // Opens the files; the first time one that holds passwords is readable by others, a warning goes to the log.
    static std::unique_ptr<Settings> open();

    // The value of a key ("group/key", or a key of the group begun), from the first file that has it.
    QVariant value(const QString& key, const QVariant& defaultValue = {}) const;
    bool contains(const QString& key) const;
    void beginGroup(const QString& group);
    void endGroup();

    // Where a missing key is to be written: the user's file.
    QString fileName() const;
    // Every settings file the module looks at, the winning one first, whether it exists or not.
    QStringList fileNames() const;

private:
    QString fullKey(const QString& key) const;
    std::vector<std::unique_ptr<QSettings>> m_layers;
    QString m_group;
};

// The user's settings file: $ROUTING_SETTINGS, or routing.ini in the user's configuration folder.
QString settingsFilePath();
// The machine's settings files, the winning one first: $ROUTING_SYSTEM_SETTINGS alone when set.
QStringList systemSettingsFilePaths();
std::unique_ptr<Settings> openSettings();
// The warning for a settings file that holds passwords and that others may read (for the user's own file,
// its group too: the machine's is shared with the group of the users that run the module); empty otherwise.
QString settingsExposureWarning(const QString& path, bool userFile);
// Whether any key of the file names a secret.
bool holdsSecrets(const QString& path);

} // namespace routing
