/*
 * Resolves settings through a stack of INI files: the user's file sits at index 0 and the
 * machine's files that exist follow it in order of precedence. A lookup walks the stack from the
 * front and the first layer holding the key answers. The group begun last is kept in one string
 * and prefixes the keys of later lookups until it is ended. Opening through open() also examines
 * each layer's permissions and logs a warning at most once per path.
 */
#include "shell/core/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>

namespace routing {

QString settingsFilePath()
{
    const QString fromEnvironment = qEnvironmentVariable("ROUTING_SETTINGS");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/routing/routing.ini");
}

QStringList systemSettingsFilePaths()
{
    const QString fromEnvironment = qEnvironmentVariable("ROUTING_SYSTEM_SETTINGS");
    if (!fromEnvironment.isEmpty())
        return {fromEnvironment};
    QStringList paths;
    const QString folders = qEnvironmentVariable("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    // Cleaning each path lets removeDuplicates see "/etc/xdg/" and "/etc/xdg" as the same folder;
    // the first occurrence keeps its rank.
    for (const QString& folder : folders.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        paths << QDir::cleanPath(folder + QStringLiteral("/routing/routing.ini"));
    paths << QStringLiteral("/etc/routing/routing.ini");
    paths.removeDuplicates();
    return paths;
}

bool holdsSecrets(const QString& path)
{
    static const QStringList words{
        QStringLiteral("password"), QStringLiteral("senha"), QStringLiteral("app_code"), QStringLiteral("token")};
    // allKeys gives full names such as "db/Password", so a match in the group part counts too.
    // Only names are examined, not values, and a file that cannot be read yields no keys and thus
    // false.
    const QStringList keys = QSettings(path, QSettings::IniFormat).allKeys();
    return std::any_of(keys.cbegin(), keys.cend(), [](const QString& key) {
        return std::any_of(words.cbegin(), words.cend(), [&key](const QString& word) {
            return key.contains(word, Qt::CaseInsensitive);
        });
    });
}

QString settingsExposureWarning(const QString& path, bool userFile)
{
    const QFileDevice::Permissions readers =
        userFile ? QFileDevice::ReadGroup | QFileDevice::ReadOther : QFileDevice::Permissions(QFileDevice::ReadOther);
    // The cheap permission test comes before holdsSecrets, which has to parse the file.
    if (!QFile::exists(path) || !(QFile(path).permissions() & readers) || !holdsSecrets(path))
        return {};
    return QStringLiteral("Atenção: o arquivo de configurações %1 guarda senhas e pode ser lido por outros usuários; "
                          "%2.")
        .arg(QDir::toNativeSeparators(path),
             userFile ? QStringLiteral("restrinja-o ao seu usuário (chmod 600)")
                      : QStringLiteral("restrinja-o ao grupo dos usuários do módulo (chmod 640)"));
}

Settings::Settings()
{
    // Added even when the file is missing, so that index 0 is the user's file and m_layers is not
    // empty; open() and fileName() rely on both.
    m_layers.push_back(std::make_unique<QSettings>(settingsFilePath(), QSettings::IniFormat));
    for (const QString& path : systemSettingsFilePaths()) {
        if (QFile::exists(path))
            m_layers.push_back(std::make_unique<QSettings>(path, QSettings::IniFormat));
    }
}

std::unique_ptr<Settings> Settings::open()
{
    auto settings = std::make_unique<Settings>();
    // Once per file and process.
    static QSet<QString> warned;
    for (std::size_t i = 0; i < settings->m_layers.size(); ++i) {
        const QString path = settings->m_layers[i]->fileName();
        if (warned.contains(path))
            continue;
        // isReadable() is also false for a missing file, which only the user's layer may be, hence
        // the i > 0 below.
        if (const QString warning = settingsExposureWarning(path, i == 0); !warning.isEmpty()) {
            warned.insert(path);
            qWarning("%s", qUtf8Printable(warning));
        } else if (i > 0 && !QFileInfo(path).isReadable()) {
            warned.insert(path);
            qWarning("Atenção: o arquivo de configurações %s não pode ser lido por este usuário.",
                     qUtf8Printable(QDir::toNativeSeparators(path)));
        }
    }
    return settings;
}

QString Settings::fullKey(const QString& key) const
{
    return m_group.isEmpty() ? key : m_group + QLatin1Char('/') + key;
}

QVariant Settings::value(const QString& key, const QVariant& defaultValue) const
{
    const QString name = fullKey(key);
    for (const auto& layer : m_layers) {
        // Asks contains() first, so a key present with an empty value still hides the same key in
        // later layers.
        if (layer->contains(name))
            return layer->value(name);
    }
    return defaultValue;
}

bool Settings::contains(const QString& key) const
{
    const QString name = fullKey(key);
    return std::any_of(
        m_layers.cbegin(), m_layers.cend(), [&name](const auto& layer) { return layer->contains(name); });
}

void Settings::beginGroup(const QString& group)
{
    // Groups do not nest: beginning "b" after "a" makes key "k" resolve to "b/k".
    m_group = group;
}

void Settings::endGroup()
{
    m_group.clear();
}

QString Settings::fileName() const
{
    return m_layers.front()->fileName();
}

QStringList Settings::fileNames() const
{
    // Built from the path functions and not from m_layers, which leaves out absent machine files.
    QStringList names{settingsFilePath()};
    names << systemSettingsFilePaths();
    return names;
}

std::unique_ptr<Settings> openSettings()
{
    return Settings::open();
}

} // namespace routing
