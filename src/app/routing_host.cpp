// routing-host: a small stand-in for the host ERP. It opens the host database, leaves the session
// hand-over rows, loads the routing module and calls its entry points in the order the host owes them.

#include "shell/core/connection.h"
#include "shell/core/database.h"
#include "shell/core/error.h"
#include "version/version.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QMessageBox>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <unistd.h>

namespace {

using DBSyncFn = void (*)(void*, void*, void*);
using OpenScreenFn = void (*)(void*, intptr_t);
using LibExitFn = void (*)();
using OpenTripFn = void (*)(void*, int, double);

struct Options {
    QString url;
    int company = 1;
    int language = 0;
    bool modeless = false;
    QString plugin;
    int closeAfterMs = 0;
    QString screenshots;
    qint64 trip = 0; // the monitoring screen's trip mode for this trip instead of the routing screen
};

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void fail(const QString& text)
{
    QTextStream(stderr) << "routing-host: " << text << Qt::endl;
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QMessageBox::critical(nullptr, QStringLiteral("routing-host"), text);
}

// The plug-in beside the program (the build's bin/), else where the package puts it (bin/../lib/routing/).
QString defaultPlugin(const QString& programFolder)
{
    const QString beside = programFolder + QStringLiteral("/libroutingmodule.so");
    if (QFile::exists(beside))
        return beside;
    return QDir::cleanPath(programFolder + QStringLiteral("/../lib/routing/libroutingmodule.so"));
}

Options parseOptions(QApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Opens the routing integration screen as the host ERP does."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {QStringLiteral("db"),
         QStringLiteral("postgresql://user:password@host:port/dbname (default: PG* variables)"),
         QStringLiteral("url")},
        {QStringLiteral("company"), QStringLiteral("Company code of the session (default 1)."), QStringLiteral("n")},
        {QStringLiteral("language"), QStringLiteral("Language number handed to the module."), QStringLiteral("n")},
        {QStringLiteral("modeless"), QStringLiteral("Open the screen without waiting (no clock check).")},
        {QStringLiteral("module"),
         QStringLiteral("Path of libroutingmodule.so (Qt keeps --plugin for itself)."),
         QStringLiteral("path")},
        {QStringLiteral("close-after-ms"),
         QStringLiteral("Close every window after this time (smoke runs)."),
         QStringLiteral("ms")},
        {QStringLiteral("trip"),
         QStringLiteral("Open the trip monitoring screen for this trip (ROMANEIO) of the company, in its trip mode."),
         QStringLiteral("n")},
        {QStringLiteral("screenshot"),
         QStringLiteral("Search the orders, save a PNG of every tab of the screen into this folder and exit "
                        "(works without a display)."),
         QStringLiteral("folder")},
    });
    parser.process(app);
    Options options;
    options.url = parser.value(QStringLiteral("db"));
    options.company = parser.isSet(QStringLiteral("company")) ? parser.value(QStringLiteral("company")).toInt() : 1;
    options.language = parser.value(QStringLiteral("language")).toInt();
    options.modeless = parser.isSet(QStringLiteral("modeless"));
    options.plugin = parser.value(QStringLiteral("module"));
    if (options.plugin.isEmpty())
        options.plugin = qEnvironmentVariable("ROUTING_MODULE", defaultPlugin(app.applicationDirPath()));
    options.closeAfterMs = parser.value(QStringLiteral("close-after-ms")).toInt();
    options.screenshots = parser.value(QStringLiteral("screenshot"));
    options.trip = parser.value(QStringLiteral("trip")).toLongLong();
    return options;
}

// The connection parameters the module reads back as "*BDE*" rows, in this order. The password is
// never written.
void writeSessionRows(routing::Database& db, const QSqlDatabase& connection, const Options& options)
{
    QList<std::pair<QString, QString>> rows = {
        {QStringLiteral("SERVER NAME"), connection.hostName()},
        {QStringLiteral("DATABASE NAME"), connection.databaseName()},
        {QStringLiteral("USER NAME"), db.UsuarioBanco()},
        {QStringLiteral("DEFAULT COMPANY"), QString::number(options.company)},
    };
    if (options.language > 0)
        rows << std::pair{QStringLiteral("LANGUAGE"), QString::number(options.language)};
    db.run(QStringLiteral("DELETE FROM valto.valto_session WHERE name LIKE '*BDE*%'"));
    for (int i = 0; i < rows.size(); ++i) {
        db.run(QStringLiteral("INSERT INTO valto.valto_session (name, c_value, n_value) VALUES (:name, :value, :n)"),
               QVariantMap{{QStringLiteral("name"), QString(QStringLiteral("*BDE*") + rows[i].first)},
                           {QStringLiteral("value"), rows[i].second},
                           {QStringLiteral("n"), i + 1}});
    }
}

void announceWindows()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->objectName().startsWith(QLatin1String("TF_")))
            QTextStream(stdout) << "routing-host: screen open: " << window->windowTitle() << Qt::endl;
    }
}

void closeAllWindowsAfter(int ms)
{
    if (ms <= 0)
        return;
    // Repeats, so that a modal screen's own event loop is left too.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        announceWindows();
        QApplication::closeAllWindows();
    });
    timer->start(ms);
}

QString fileNamePart(QString text)
{
    text.remove(QLatin1Char('&'));
    for (QChar& c : text) {
        if (!c.isLetterOrNumber())
            c = QLatin1Char('_');
    }
    return text;
}

// Brings the tab pages that hold the widget to the front, outermost first.
// The tab pages that hold the widget, outermost first.
QList<std::pair<QTabWidget*, QWidget*>> pagesHolding(QWidget* widget)
{
    QList<std::pair<QTabWidget*, QWidget*>> pages;
    for (QWidget* page = widget; page && page->parentWidget(); page = page->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget());
            tabs && tabs->indexOf(page) >= 0)
            pages.prepend({tabs, page});
    }
    return pages;
}

void reveal(QWidget* widget)
{
    for (const auto& [tabs, page] : pagesHolding(widget))
        tabs->setCurrentWidget(page);
}

// Whether the user can reach the page: its tab, and the tabs of the pages around it, are shown.
bool reachable(QWidget* page)
{
    const auto pages = pagesHolding(page);
    return std::all_of(pages.cbegin(), pages.cend(), [](const auto& pair) {
        return pair.first->isTabVisible(pair.first->indexOf(pair.second));
    });
}

// Once the screen is open: its search, then a picture of every page the user can reach, then the end.
void screenshotsWhenOpen(const QString& folder)
{
    QTimer::singleShot(300, qApp, [folder] {
        QWidget* screen = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->objectName().startsWith(QLatin1String("TF_")))
                screen = window;
        }
        if (!screen) {
            fail(QStringLiteral("a tela não abriu; nenhuma imagem foi gravada"));
            QApplication::exit(1);
            return;
        }
        QDir().mkpath(folder);
        if (auto* search = screen->findChild<QAbstractButton*>(QStringLiteral("B_Localizar")))
            search->click();
        int count = 0;
        for (QTabWidget* pages : screen->findChildren<QTabWidget*>()) {
            for (int i = 0; i < pages->count(); ++i) {
                // A tab the layout hides is not part of the screen the user sees.
                if (!reachable(pages->widget(i)))
                    continue;
                reveal(pages->widget(i));
                QCoreApplication::processEvents();
                const QString path = QDir(folder).filePath(QStringLiteral("%1-%2-%3.png")
                                                               .arg(pages->objectName())
                                                               .arg(i + 1)
                                                               .arg(fileNamePart(pages->tabText(i))));
                if (screen->grab().save(path)) {
                    QTextStream(stdout) << "routing-host: " << path << Qt::endl;
                    ++count;
                }
            }
        }
        QTextStream(stdout) << "routing-host: " << count << " imagens gravadas em " << folder << Qt::endl;
        QApplication::closeAllWindows();
    });
}

// The host keeps its connection: when the server drops it (a restart), the host offers to connect
// again and hands the new session to the module as it did at the start.
std::unique_ptr<QTimer> watchConnection(QSqlDatabase& connection, const Options& options, DBSyncFn dbSync)
{
    auto timer = std::make_unique<QTimer>();
    auto watch = std::make_shared<routing::Database>();
    watch->attach(connection);
    QObject::connect(timer.get(), &QTimer::timeout, [timer = timer.get(), watch, &connection, options, dbSync] {
        if (!watch->connectionLost())
            return;
        timer->stop();
        const QString question = QStringLiteral("A conexão com o banco de dados foi perdida. Conectar de novo?");
        QTextStream(stdout) << "routing-host: a conexão com o banco de dados foi perdida" << Qt::endl;
        if (QGuiApplication::platformName() != QLatin1String("offscreen") &&
            QMessageBox::question(nullptr, QStringLiteral("routing-host"), question) != QMessageBox::Yes)
            return;
        try {
            connection.close();
            if (!connection.open())
                throw routing::DatabaseError(connection.lastError().text());
            watch->attach(connection);
            routing::startHostSession(*watch, options.company);
            writeSessionRows(*watch, connection, options);
            dbSync(nullptr, &connection, nullptr);
            QTextStream(stdout) << "routing-host: conectado de novo ao banco de dados" << Qt::endl;
        } catch (const std::exception& e) {
            fail(QStringLiteral("Não foi possível conectar de novo: ") + routing::errorText(e));
        }
        timer->start();
    });
    timer->start(2000);
    return timer;
}

int run(QApplication& app, const Options& options)
{
    if (const QString warning = routing::urlPasswordWarning(options.url); !warning.isEmpty())
        qWarning("routing-host: %s", qUtf8Printable(warning));
    QSqlDatabase connection = routing::openConnection(options.url, QStringLiteral("host"));
    routing::Database db;
    db.attach(connection);
    routing::startHostSession(db, options.company);
    writeSessionRows(db, connection, options);

    QLibrary library(options.plugin);
    if (!library.load()) {
        fail(QStringLiteral("Não foi possível carregar o módulo %1: %2").arg(options.plugin, library.errorString()));
        return 1;
    }
    auto dbSync = reinterpret_cast<DBSyncFn>(library.resolve("DBSync"));
    auto openScreen = reinterpret_cast<OpenScreenFn>(library.resolve("Ex_F_IntegracaoPedidosRoteirizacao"));
    auto libExit = reinterpret_cast<LibExitFn>(library.resolve("LibExit"));
    auto openTrip = reinterpret_cast<OpenTripFn>(library.resolve("Ex_F_IntegracaoMonitoramentoViagens"));
    if (!dbSync || !openScreen || !libExit) {
        fail(QStringLiteral("O módulo %1 não é um módulo de integração roteirização válido (%2).")
                 .arg(options.plugin, library.errorString()));
        return 1;
    }

    db.detach();
    closeAllWindowsAfter(options.closeAfterMs);
    if (!options.screenshots.isEmpty())
        screenshotsWhenOpen(options.screenshots);
    const std::unique_ptr<QTimer> watching = watchConnection(connection, options, dbSync);
    int status = 0;
    try {
        dbSync(nullptr, &connection, nullptr);
        if (options.trip > 0 && openTrip)
            openTrip(nullptr, options.company, double(options.trip));
        else
            openScreen(nullptr, options.modeless ? 0 : 1);
        if (options.modeless)
            status = app.exec();
    } catch (const std::exception& e) {
        fail(routing::errorText(e));
        status = 1;
    }
    libExit();
    return status;
}

} // namespace

// Qt's remarks that say nothing to a user of the host: the offscreen platform cannot pass size hints on.
void quietQtRemarks()
{
    static const QtMessageHandler standard = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (text.contains(QLatin1String("does not support propagateSizeHints")))
            return;
        standard(type, context, text);
    });
}

// A session without XDG_RUNTIME_DIR (a service, a container) gets a private one, as Qt would, but quietly.
void ensureRuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QString folder = QDir::temp().filePath(QStringLiteral("runtime-%1").arg(getuid()));
    if (QDir().mkpath(folder) && QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
}

int main(int argc, char** argv)
{
    quietQtRemarks();
    ensureRuntimeFolder();
    // Pictures need no display: without one they are drawn offscreen.
    const bool windowless = std::any_of(argv + 1, argv + argc, [](const char* arg) {
        const QByteArray word(arg);
        return word == "--screenshot" || word.startsWith("--screenshot=") || word == "--help" || word == "-h" ||
               word == "--help-all" || word == "--version" || word == "-v";
    });
    if (windowless && !hasDisplay())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!hasDisplay()) {
        QTextStream(stderr) << "routing-host: no display found. Run it inside a desktop session; without one,\n"
                               "  --screenshot FOLDER saves a picture of every tab the screen shows, and\n"
                               "  QT_QPA_PLATFORM=offscreen with --close-after-ms N opens the screen and closes it."
                            << Qt::endl;
        return 2;
    }
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("routing-host"));
    app.setApplicationVersion(QString::fromStdString(routing::versionLabel()));
    const Options options = parseOptions(app);
    try {
        return run(app, options);
    } catch (const std::exception& e) {
        fail(routing::errorText(e));
        return 1;
    }
}
