#include "dispatch/core/run_files.h"

#include "shell/core/database.h"
#include "shell/core/error.h"
#include "shell/core/logging.h"
#include "shell/core/run_journal.h"
#include "shell/core/staged_file.h"
#include "shell/core/ui.h"

#include <QDir>
#include <QFileInfo>

namespace routing {

namespace {

// The kind of work the folder's lock is taken for; its key is the folder's hash.
constexpr int folderLockSpace = 0x44495246;
// How far back a cut-off run is looked for.
constexpr int cutOffDays = 30;

// One key for one folder however it is written (a link, a trailing separator).
QVariantMap folderKey(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return {{QStringLiteral("space"), folderLockSpace},
            {QStringLiteral("folder"), canonical.isEmpty() ? QDir::cleanPath(folder) : canonical}};
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

} // namespace

RunFiles::RunFiles(Database& db, qint64 execution)
    : m_db(db)
    , m_execution(execution)
{}

RunFiles::~RunFiles()
{
    finish();
}

void RunFiles::finish()
{
    for (Entry& entry : m_files) {
        if (m_keep)
            entry.file->keep();
    }
    m_files.clear(); // withdrawn, unless published or kept
    for (const QString& folder : std::exchange(m_lockedFolders, {})) {
        try {
            m_db.runDespiteCancel(QStringLiteral("SELECT pg_advisory_unlock(:space, hashtext(:folder))"),
                                  folderKey(folder));
        } catch (const std::exception&) {
            // The session is gone, and its locks with it.
        }
    }
}

void RunFiles::withdraw(const StagedFile& file)
{
    std::erase_if(m_files, [&file](const Entry& entry) { return entry.file.get() == &file; });
}

void RunFiles::lockFolder(const QString& folder)
{
    if (m_lockedFolders.contains(folder))
        return;
    m_db.run(QStringLiteral("SELECT pg_advisory_lock(:space, hashtext(:folder))"), folderKey(folder));
    m_lockedFolders << folder;
}

// A name is taken by a file there, by a file of this run, or by a file of a cut-off run whose orders
// are recorded and that waits for its name.
bool RunFiles::chosen(const QString& name)
{
    if (QFileInfo::exists(name))
        return true;
    for (const Entry& entry : m_files) {
        if (entry.name == name)
            return true;
    }
    if (m_execution == 0)
        return false;
    return !m_db.value(
                    QStringLiteral("SELECT 1 FROM VALTO_MAT.INTEGRACAO_EXECUCAO_PUBLICACAO WHERE ARQUIVO = :arquivo"),
                    {{QStringLiteral("arquivo"), name}})
                .isNull();
}

StagedFile& RunFiles::stage(const std::function<QString(int)>& nameFor)
{
    lockFolder(folderOf(nameFor(0)));
    QString name = nameFor(0);
    for (int counter = 1; chosen(name); ++counter)
        name = nameFor(counter);
    auto file = std::make_unique<StagedFile>(name, m_execution > 0 ? QString::number(m_execution) : QString());
    StagedFile& staged = *file;
    m_files.push_back({std::move(file), name});
    return staged;
}

QString RunFiles::nameOf(const StagedFile& file) const
{
    for (const Entry& entry : m_files) {
        if (entry.file.get() == &file)
            return entry.name;
    }
    return {};
}

QString RunFiles::hiddenPathOf(const QString& name) const
{
    for (const Entry& entry : m_files) {
        if (entry.name == name)
            return entry.file->stagingPath();
    }
    return {};
}

void RunFiles::record()
{
    if (m_execution == 0)
        return;
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        m_files[i].file->complete(); // on the disk before the commit says the orders went out
        m_db.run(QStringLiteral(
                     "INSERT INTO VALTO_MAT.INTEGRACAO_EXECUCAO_PUBLICACAO "
                     "(ID_EXECUCAO, ORDEM, ARQUIVO_TEMPORARIO, ARQUIVO) VALUES (:id, :ordem, :temporario, :arquivo)"),
                 {{QStringLiteral("id"), m_execution},
                  {QStringLiteral("ordem"), int(i) + 1},
                  {QStringLiteral("temporario"), m_files[i].file->stagingPath()},
                  {QStringLiteral("arquivo"), m_files[i].name}});
    }
}

QStringList RunFiles::publish()
{
    QStringList names;
    for (Entry& entry : m_files) {
        entry.file->publishAs(entry.name);
        qCInfo(lcDispatch).noquote() << "file published:" << QDir::toNativeSeparators(entry.name);
        names << entry.name;
    }
    m_files.clear();
    if (m_execution > 0)
        m_db.runDespiteCancel(
            QStringLiteral("DELETE FROM VALTO_MAT.INTEGRACAO_EXECUCAO_PUBLICACAO WHERE ID_EXECUCAO = :id"),
            {{QStringLiteral("id"), m_execution}});
    finish();
    return names;
}

namespace {

// The cut-off run's journal row ends with what became of it, and its files' rows go.
void endCutOffRun(Database& db, qint64 execution, const QString& result, const QString& reason)
{
    db.run(
        QStringLiteral("WITH FEITO AS (DELETE FROM VALTO_MAT.INTEGRACAO_EXECUCAO_PUBLICACAO WHERE ID_EXECUCAO = :id)\n"
                       "UPDATE VALTO_MAT.INTEGRACAO_EXECUCAO SET RESULTADO = :resultado, FIM = VALTO.SYSDATE(),\n"
                       "       MOTIVO = :motivo\n"
                       " WHERE ID_EXECUCAO = :id AND RESULTADO = :andamento"),
        {{QStringLiteral("id"), execution},
         {QStringLiteral("resultado"), result},
         {QStringLiteral("andamento"), run_result::running},
         {QStringLiteral("motivo"), reason}});
}

// A run that recorded its orders: its files get their names.
void publishRecorded(Database& db, Ui& ui, qint64 execution)
{
    Rows files =
        db.run(QStringLiteral("SELECT ARQUIVO_TEMPORARIO, ARQUIVO FROM VALTO_MAT.INTEGRACAO_EXECUCAO_PUBLICACAO "
                              "WHERE ID_EXECUCAO = :id ORDER BY ORDEM"),
               {{QStringLiteral("id"), execution}});
    QStringList published;
    QStringList lost;
    while (files.next()) {
        const QString hidden = files.value(0).toString();
        const QString name = files.value(1).toString();
        if (!QFileInfo::exists(hidden)) {
            // Renamed already when the process ended between the renames and the rows' removal; or gone.
            if (!QFileInfo::exists(name))
                lost << QDir::toNativeSeparators(name);
            continue;
        }
        publishHidden(hidden, name); // a name taken meanwhile is said, and the run is tried again next time
        qCInfo(lcDispatch).noquote() << "file of cut-off run" << execution
                                     << "published:" << QDir::toNativeSeparators(name);
        published << QDir::toNativeSeparators(name);
    }
    if (!lost.isEmpty())
        ui.warning(QStringLiteral("Uma remessa anterior foi interrompida depois de registrar os pedidos, e estes "
                                  "arquivos dela não existem mais: ") +
                   lost.join(QStringLiteral(", ")));
    endCutOffRun(db,
                 execution,
                 run_result::done,
                 QStringLiteral("Interrompida depois de registrar os pedidos; os arquivos foram publicados pela "
                                "remessa seguinte."));
    ui.information(QStringLiteral("Uma remessa anterior foi interrompida depois de registrar os pedidos. Seus "
                                  "arquivos foram publicados agora: ") +
                   published.join(QStringLiteral(", ")));
}

// A run that recorded nothing: the hidden files it left are removed; false when it left none.
bool withdrawUnrecorded(Database& db, Ui& ui, qint64 execution, const QString& folder)
{
    QDir dir(folder);
    const QStringList hidden =
        dir.entryList({hiddenPattern(QString::number(execution))}, QDir::Files | QDir::Hidden | QDir::System);
    if (hidden.isEmpty())
        return false;
    for (const QString& name : hidden)
        QFile::remove(dir.filePath(name));
    endCutOffRun(db,
                 execution,
                 run_result::failed,
                 QStringLiteral("Interrompida antes de registrar os pedidos; seus arquivos não publicados foram "
                                "removidos."));
    ui.information(QStringLiteral("Uma remessa anterior foi interrompida antes de registrar os pedidos. Seus arquivos "
                                  "não publicados foram removidos."));
    return true;
}

} // namespace

int finishCutOffDispatches(Database& db, Ui& ui, int company, const QString& folder, qint64 currentExecution)
{
    Rows runs = db.run(
        QStringLiteral(
            "SELECT ID_EXECUCAO, REGISTRADA FROM (\n"
            "  SELECT E.ID_EXECUCAO, E.RESULTADO, E.INICIO,\n"
            "         EXISTS (SELECT 1 FROM VALTO_MAT.INTEGRACAO_EXECUCAO_PUBLICACAO P\n"
            "                  WHERE P.ID_EXECUCAO = E.ID_EXECUCAO) AS REGISTRADA\n"
            "    FROM VALTO_MAT.INTEGRACAO_EXECUCAO E\n"
            "   WHERE E.CODIGO_EMPRESA = :empresa AND E.ID_EXECUCAO <> :atual AND E.OPERACAO IN (:envio, :reenvio)) R\n"
            " WHERE REGISTRADA OR (RESULTADO = :andamento AND INICIO > VALTO.SYSDATE() - make_interval(days => "
            ":dias))\n"
            " ORDER BY ID_EXECUCAO"),
        {{QStringLiteral("empresa"), company},
         {QStringLiteral("atual"), currentExecution},
         {QStringLiteral("envio"), run_operation::dispatch},
         {QStringLiteral("reenvio"), run_operation::redispatch},
         {QStringLiteral("andamento"), run_result::running},
         {QStringLiteral("dias"), cutOffDays}});
    QList<std::pair<qint64, bool>> found;
    while (runs.next())
        found << std::pair{runs.value(0).toLongLong(), runs.value(1).toBool()};
    int settled = 0;
    for (const auto& [execution, recorded] : found) {
        // One run that cannot be settled (a name another file took meanwhile) holds up neither the others
        // nor the dispatch: it is said, and tried again by the next run.
        try {
            if (recorded)
                publishRecorded(db, ui, execution);
            if (recorded || (!folder.isEmpty() && withdrawUnrecorded(db, ui, execution, folder)))
                ++settled;
        } catch (const DatabaseError&) {
            throw;
        } catch (const Error& e) {
            ui.warning(e.message());
        }
    }
    return settled;
}

} // namespace routing
