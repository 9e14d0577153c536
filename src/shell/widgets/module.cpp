/*
 * Holds the single application object and the lifetime of what hangs on it: translator, dialogs,
 * data module, error window and screens. Unhandled errors go to a plain box at first, and through
 * the translating error window once DBSync has been given a connection. The error window refers to
 * the database and the dialogs, so it is made after them and freed before them.
 */
#include "shell/widgets/module.h"

#include "shell/core/error.h"
#include "shell/core/unhandled.h"
#include "shell/widgets/qt_ui.h"
#include "shell/widgets/tf_erro.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace routing {

namespace {
// Empty until instance() is first called and again after release(); a later instance() then builds
// a new object with nothing attached.
std::unique_ptr<Module>& theModule()
{
    static std::unique_ptr<Module> module;
    return module;
}

const QString clockMismatch = QStringLiteral("Data/hora do servidor é muito diferente do computador local.");
} // namespace

Module::Module(std::unique_ptr<Ui> ui)
    : m_qtTranslation(std::make_unique<QTranslator>())
    , m_ui(ui ? std::move(ui) : std::make_unique<QtUi>())
    , m_dataModule(std::make_unique<TDataModule_Library>())
{
    // Qt's own dialogs (print preview, file dialog, calendar) speak Brazilian Portuguese like the rest.
    if (m_qtTranslation->load(QLocale(QLocale::Portuguese, QLocale::Brazil),
                              QStringLiteral("qtbase"),
                              QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(m_qtTranslation.get());
    m_errorWindow = std::make_unique<TF_Erro>(database(), *m_ui);
    // Until the host attaches, unhandled errors get a plain error box.
    setUnhandledErrorHandler([this](const QString& text) { m_ui->error(text); });
}

Module::~Module()
{
    // The translator and the error handler are registered outside this object and point into it,
    // so both are withdrawn before anything is freed.
    QCoreApplication::removeTranslator(m_qtTranslation.get());
    setUnhandledErrorHandler({});
    // A screen already destroyed elsewhere has left its pointer null, and deleting null does
    // nothing.
    for (const QPointer<QWidget>& screen : std::as_const(m_screens))
        delete screen.data();
    m_errorWindow.reset();
    m_dataModule.reset();
}

Module& Module::instance()
{
    if (!theModule())
        theModule() = std::make_unique<Module>();
    return *theModule();
}

bool Module::exists()
{
    return theModule() != nullptr;
}

void Module::release()
{
    theModule().reset();
}

void Module::DBSync(void* handle)
{
    if (!handle)
        throw DatabaseError(QStringLiteral("Invalid database handle"));
    setUnhandledErrorHandler([this](const QString& text) { showUnhandled(text); });
    m_dataModule->DBSync(*static_cast<QSqlDatabase*>(handle));
}

void Module::showUnhandled(const QString& text)
{
    try {
        m_errorWindow->Translate(text);
    } catch (const std::exception& e) {
        // The accounting path failed on its own: its error gets the plain box.
        m_ui->error(errorText(e));
    }
}

// The factory must have been set before: calling an empty std::function throws.
void Module::openScreen(bool modal)
{
    QWidget* screen = m_screenFactory(*this);
    m_currentScreen = screen;
    if (!modal) {
        m_screens << screen;
        screen->show();
        return;
    }
    // Owned from here, the screen is freed on every way out: clocks that disagree, an exception,
    // or a normal close.
    std::unique_ptr<QWidget> owned(screen);
    if (!clocksAgree(database().DataHoraServidor(), m_clock())) {
        m_ui->warning(clockMismatch);
        return;
    }
    m_ui->execModal(screen);
}

} // namespace routing
