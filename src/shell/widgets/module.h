#pragma once

#include "shell/core/clock.h"
#include "shell/core/data_module.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QTranslator;

namespace routing {

class TF_Erro;
class Ui;

// The library's application object: what loading the module creates, what the three entry points
// act on, and what LibExit frees.
class Module {
public:
    using ScreenFactory = std::function<QWidget*(Module&)>;

    // Creates the shared objects (no database access). ui may be null for the real dialogs.
    explicit Module(std::unique_ptr<Ui> ui = {});
    ~Module();

    // The instance the exported entry points use; created on first use.
    static Module& instance();
    static bool exists();
    static void release();

    TDataModule_Library& dataModule() { return *m_dataModule; }
    Database& database() { return m_dataModule->Database1(); }
    Ui& ui() { return *m_ui; }
    TF_Erro& errorWindow() { return *m_errorWindow; }
    void setWorkstationClock(WorkstationClock clock) { m_clock = std::move(clock); }
    void setScreenFactory(ScreenFactory factory) { m_screenFactory = std::move(factory); }
    // The routing screen most recently opened.
    QWidget* currentScreen() const { return m_currentScreen; }

    // Attaches the host's connection (a QSqlDatabase*) and installs the error window.
    void DBSync(void* handle);
    // Opens a new routing screen; modal opening checks the clocks first and frees the screen after.
    void openScreen(bool modal);

private:
    void showUnhandled(const QString& text);

    std::unique_ptr<QTranslator> m_qtTranslation;
    std::unique_ptr<Ui> m_ui;
    std::unique_ptr<TDataModule_Library> m_dataModule;
    std::unique_ptr<TF_Erro> m_errorWindow;
    WorkstationClock m_clock = systemClock();
    ScreenFactory m_screenFactory;
    QPointer<QWidget> m_currentScreen;
    QList<QPointer<QWidget>> m_screens;
    bool m_attached = false;
};

} // namespace routing
