/*
 * Implements the import windows for Roadnet, PathFind and Visilog on one shared base. Each
 * subclass hands its importer to run(), which imports, fills the inconsistencies grid and
 * remembers the importer, its input and the company. "Analisar" then repeats that same call in
 * analysis mode and swaps the visible grid, so it does nothing until an import has been started.
 * The optional progress, journal and toll expense type reach the importer through settings(), so
 * they must be set before the import starts.
 */
#include "route_return/widgets/tf_importacao_rotas.h"

#include "route_return/core/return_grids.h"
#include "route_return/core/visilog_import.h"
#include "routing_screen/widgets/list_grid.h"
#include "shell/core/database.h"
#include "shell/core/record_list_model.h"
#include "shell/widgets/grid_export_view.h"
#include "shell/widgets/input_hold.h"
#include "ui_tf_importacao_rotas.h"

#include <QHash>
#include <QHeaderView>
#include <QToolButton>
#include <QVBoxLayout>

namespace routing {

using namespace route_return;

// Two similar names meet here: m_ui is the generated form from the global Ui namespace, while
// m_dialogs is the application's own Ui, used for messages and handed to the importers. Both list
// models are children of the window and are released with it.
TF_ImportacaoRotas::TF_ImportacaoRotas(
    Database& db, Ui& ui, const QVariantMap& parameters, const QString& caption, QWidget* parent)
    : TF_Single_Form5(parent)
    , m_ui(std::make_unique<::Ui::TF_ImportacaoRotas>())
    , m_db(db)
    , m_dialogs(ui)
    , m_parameters(parameters)
    , m_inconsistencias(new RecordListModel(this))
    , m_analise(new RecordListModel(this))
{
    setWindowTitle(caption);
    // Keeps this a top-level window although it is given a parent.
    setWindowFlag(Qt::Window);
    m_ui->setupUi(this);
    // The base lays the window out already (tool bar above): the form's content goes below the bar.
    contentLayout()->addWidget(m_ui->conteudo);
    m_inconsistencias->setObjectName(QStringLiteral("qryInconsistencias"));
    m_analise->setObjectName(QStringLiteral("qryAnalise"));
    route_return::grids::fill(*m_inconsistencias, QList<Inconsistency>{});
    m_ui->cxGridInconsistencias->setList(m_inconsistencias, route_return::grids::inconsistencies());
    m_ui->cxGridAnalise->setList(m_analise, route_return::grids::analysis());
    m_ui->cxGridAnalise->hide(); // until "Analisar"
    QToolButton* exportar =
        addToolButton(QStringLiteral("btnExportarExcel"), QStringLiteral("Exportar"), QStringLiteral("Exportar"));
    connect(exportar, &QToolButton::clicked, this, [this] { runOperation([this] { btnExportarExcelClick(); }); });
    QToolButton* analisar = addToolButton(QStringLiteral("btnAnalisar"),
                                          QStringLiteral("Analisar"),
                                          QStringLiteral("Analisar o arquivo sem gravar nada"));
    connect(analisar, &QToolButton::clicked, this, [this] { runOperation([this] { btnAnalisarClick(); }); });
}

// Defined here because the unique_ptr needs the complete generated form class to delete it.
TF_ImportacaoRotas::~TF_ImportacaoRotas() = default;

// Builds the settings afresh for each run from the window's current fields. The journal goes along
// only with a real import, so an analysis gets a null one even while a journal is set.
ImportSettings TF_ImportacaoRotas::settings(int company, ImportMode mode) const
{
    return {company,
            m_parameters,
            m_idTipoDespesaPedagio,
            mode,
            m_progress,
            mode == route_return::ImportMode::Import ? m_journal : nullptr};
}

double TF_ImportacaoRotas::run(const Importer& importer, const QString& caminho, int codigo_empresa)
{
    // Remembered before the importer runs, so the analysis can still be started on the same input
    // if the import throws.
    m_lastImporter = importer;
    m_lastFile = caminho;
    m_lastCompany = codigo_empresa;
    // Clears the rows of an earlier run first; if the importer throws, no old inconsistencies
    // remain on display.
    route_return::grids::fill(*m_inconsistencias, QList<Inconsistency>{});
    const ImportOutcome outcome = importer(m_db, m_dialogs, settings(codigo_empresa, ImportMode::Import), caminho);
    // The key of the return this import kept, 0 when there is none; markJustImported uses it to
    // recognise the import's own orders.
    m_lastReturn = outcome.keptReturn;
    route_return::grids::fill(*m_inconsistencias, outcome.inconsistencies);
    return outcome.result;
}

void TF_ImportacaoRotas::btnExportarExcelClick()
{
    // Exports the grid the user is looking at: the inconsistencies until an analysis has been
    // shown, the analysis afterwards.
    ExportaGridExcel(m_dialogs, m_ui->cxGridAnalise->isVisible() ? *m_ui->cxGridAnalise : *m_ui->cxGridInconsistencias);
}

void TF_ImportacaoRotas::btnAnalisarClick()
{
    // The importer is empty until run() has been called once.
    if (!m_lastImporter)
        return;
    m_db.resetCancel(); // a new operation: the import's "Cancelar" ended the import only
    ImportOutcome outcome = m_lastImporter(m_db, m_dialogs, settings(m_lastCompany, ImportMode::Analysis), m_lastFile);
    // Has to come before the grid is filled, as it rewrites the result text in the lines
    // themselves.
    markJustImported(outcome.analysis);
    route_return::grids::fill(*m_analise, outcome.analysis);
    m_ui->cxGridInconsistencias->hide();
    m_ui->cxGridAnalise->show();
}

// Rewrites the result of lines whose orders this window's last import has already linked to a
// manifest. If that import put order 1001 on manifest 55, the line reads "Importado por esta
// importação no romaneio 55."; lines with other orders keep the analysis text.
void TF_ImportacaoRotas::markJustImported(QList<route_return::AnalysedLine>& lines) const
{
    if (m_lastReturn == 0)
        return;
    QHash<qint64, qint64> linked; // order -> its manifest
    // One query fetches the links of the whole return, so the loop below needs no database call
    // per line.
    Rows query =
        m_db.run(QStringLiteral("SELECT P.SEQUENCIAL_PEDIDO, P.SEQUENCIAL_ROMANEIO\n"
                                "  FROM VALTO_VEN.PEDIDO P\n"
                                "  JOIN VALTO_VEN.ROMANEIO R ON R.SEQUENCIAL_ROMANEIO = P.SEQUENCIAL_ROMANEIO\n"
                                " WHERE R.ID_RETORNO_ROTEIRIZADOR = :RETORNO"),
                 {{QStringLiteral("RETORNO"), m_lastReturn}});
    while (query.next())
        linked.insert(query.value(0).toLongLong(), query.value(1).toLongLong());
    for (route_return::AnalysedLine& line : lines) {
        const auto manifest = linked.constFind(line.pedido.toLongLong());
        if (manifest != linked.cend())
            line.resultado = QStringLiteral("Importado por esta importação no romaneio %1.").arg(manifest.value());
    }
}

TF_ImportacaoRoadnetRotas::TF_ImportacaoRoadnetRotas(Database& db,
                                                     Ui& ui,
                                                     const QVariantMap& parameters,
                                                     QWidget* parent)
    : TF_ImportacaoRotas(db, ui, parameters, QStringLiteral("Importação Roadnet Inconsistências"), parent)
{
    setObjectName(QStringLiteral("TF_ImportacaoRoadnetRotas"));
}

double TF_ImportacaoRoadnetRotas::processaRetorno(const QString& caminho, int codigo_empresa)
{
    // The importer already has the signature run() expects, so it is passed as it is.
    return run(importRoadnet, caminho, codigo_empresa);
}

TF_ImportacaoPathFindRotas::TF_ImportacaoPathFindRotas(Database& db,
                                                       Ui& ui,
                                                       const QVariantMap& parameters,
                                                       QWidget* parent)
    : TF_ImportacaoRotas(db, ui, parameters, QStringLiteral("Importação Pathfind Inconsistências"), parent)
{
    setObjectName(QStringLiteral("TF_ImportacaoPathFindRotas"));
}

namespace {

// Adapts importPathFind, which takes a fifth argument, to the four-argument form run() calls. The
// flag is captured by value, so the copy kept for "Analisar" stays valid and analyses with the
// same layout as the import.
auto pathFindLayout(bool monitoring)
{
    return [monitoring](Database& db, Ui& ui, const ImportSettings& settings, const QString& path) {
        return importPathFind(db, ui, settings, path, monitoring);
    };
}

} // namespace

double TF_ImportacaoPathFindRotas::processaRetorno(const QString& caminho, int codigo_empresa)
{
    return run(pathFindLayout(false), caminho, codigo_empresa);
}

// Differs from processaRetorno only in the flag, which selects the monitoring layout.
double TF_ImportacaoPathFindRotas::processaRetorno14_6(const QString& caminho, int codigo_empresa)
{
    return run(pathFindLayout(true), caminho, codigo_empresa);
}

// The company is fixed at construction here, whereas the file imports take it with each call.
TF_ImportacaoVisilogRotas::TF_ImportacaoVisilogRotas(
    Database& db, Ui& ui, const QVariantMap& parameters, int codigo_empresa, QWidget* parent)
    : TF_ImportacaoRotas(db, ui, parameters, QStringLiteral("Importação de Rotas Visilog"), parent)
    , m_company(codigo_empresa)
{
    setObjectName(QStringLiteral("TF_ImportacaoVisilogRotas"));
}

// The argument is the JSON answer itself, not a path. It travels through run()'s path parameter
// and is kept there, so "Analisar" works on the same answer without asking the service again.
double TF_ImportacaoVisilogRotas::processaRetorno(const QString& arquivoJSon)
{
    return run(importVisilog, arquivoJSon, m_company);
}

} // namespace routing
