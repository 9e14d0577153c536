#include "shell/core/settings.h"

#include <QDir>
#include <QFile>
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

namespace {

// Whether any key of the file names a secret.
bool holdsSecrets(const QSettings& settings)
{
    static const QStringList words{
        QStringLiteral("password"), QStringLiteral("senha"), QStringLiteral("app_code"), QStringLiteral("token")};
    const QStringList keys = settings.allKeys();
    return std::any_of(keys.cbegin(), keys.cend(), [](const QString& key) {
        return std::any_of(words.cbegin(), words.cend(), [&key](const QString& word) {
            return key.contains(word, Qt::CaseInsensitive);
        });
    });
}

} // namespace

QString settingsExposureWarning(const QSettings& settings)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (!(QFile(settings.fileName()).permissions() & others) || !holdsSecrets(settings))
        return {};
    return QStringLiteral("Atenção: o arquivo de configurações %1 guarda senhas e pode ser lido por outros usuários; "
                          "restrinja-o ao seu usuário (chmod 600).")
        .arg(QDir::toNativeSeparators(settings.fileName()));
}

std::unique_ptr<QSettings> openSettings()
{
    auto settings = std::make_unique<QSettings>(settingsFilePath(), QSettings::IniFormat);
    static bool warned = false;
    if (!warned && QFile::exists(settings->fileName())) {
        if (const QString warning = settingsExposureWarning(*settings); !warning.isEmpty()) {
            warned = true;
            qWarning("%s", qUtf8Printable(warning));
        }
    }
    return settings;
}

} // namespace routing
