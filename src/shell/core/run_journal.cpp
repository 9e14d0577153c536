/*
 * Records a run as one database row and passes its messages and questions on to a Ui when there is
 * one. begin() inserts the row and keeps its id; while the run goes on, failures, the first
 * warning and the files gather in memory; end(), or the destructor, writes them with the outcome
 * and the files' digests. Standard exceptions raised while writing are only logged, so a journal
 * that cannot be written does not stop the run it describes.
 */
#include "shell/core/run_journal.h"

#include "shell/core/database.h"
#include "shell/core/error.h"
#include "shell/core/logging.h"
#include "shell/core/module_schema.h"
#include "shell/core/run_aside.h"
#include "version/version.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace routing {

// The fixed prefix stays in front because categoryOf() recognises these operations by it.
QString run_operation::monitoring(const QString& actionWord)
{
    return monitoringPrefix + QStringLiteral(": ") + actionWord;
}

namespace {

// Both the statements' and the services' cancel texts say so.
bool tellsACancel(const QString& text)
{
    return text.contains(QStringLiteral("cancelada pelo usuário"));
}

// A run is logged under its subsystem's category.
const QLoggingCategory& categoryOf(const QString& operation)
{
    // Monitoring operations carry an action word after the prefix, so they are matched by their
    // start and the others by their whole name. An operation not listed here goes to the dispatch
    // category.
    if (operation.startsWith(run_operation::monitoringPrefix))
        return lcMonitoring();
    if (operation == run_operation::fileImport || operation == run_operation::visilogImport ||
        operation == run_operation::returnUndo)
        return lcReturns();
    return lcDispatch();
}

// Goes to Qt's default category, so the routing.* filter rules do not silence it.
void warnNotJournaled(const std::exception& e)
{
    qWarning("routing: the journal of runs could not be written: %s", qUtf8Printable(errorText(e)));
}

} // namespace

RunJournal::RunJournal(Database& db, Ui* forward)
    : m_db(db)
    , m_forward(forward)
{}

// Closes a run whose code left without calling end(). During stack unwinding the run is marked as
// failed first; fail() keeps an earlier reason, so the general text is stored only when nothing
// more exact was reported.
RunJournal::~RunJournal()
{
    if (!m_begun || m_ended)
        return;
    if (std::uncaught_exceptions() > 0)
        fail(QStringLiteral("Interrompida por um erro."));
    end();
}

void RunJournal::begin(int company, const QString& operation, const QString& reference)
{
    if (m_begun)
        return;
    // Set before the insert, so a begin() that failed is not tried again by a later call.
    m_begun = true;
    try {
        ensureModuleSchema(m_db);
        // RETURNING hands back the new row's id, which end() needs to find the row again. The
        // reference is cut to its first 200 characters.
        m_id = m_db.value(QStringLiteral("INSERT INTO valto_mat.integracao_execucao (codigo_empresa, operacao, "
                                         "referencia, versao_modulo)\n"
                                         "VALUES (:empresa, :operacao, :referencia, :versao)\n"
                                         "RETURNING id_execucao"),
                          {{QStringLiteral("empresa"), company},
                           {QStringLiteral("operacao"), operation},
                           {QStringLiteral("referencia"), reference.isEmpty() ? QVariant() : reference.left(200)},
                           {QStringLiteral("versao"), QString::fromStdString(versionLabel())}})
                   .toLongLong();
        m_operation = operation;
        qCInfo(categoryOf(operation)).noquote() << "run" << m_id << "begun:" << operation << "of company" << company;
    } catch (const std::exception& e) {
        warnNotJournaled(e);
    }
}

// The first reason is kept, as later errors often follow from it. A cancel is noted whichever call
// brings it, and once noted it stays.
void RunJournal::fail(const QString& reason)
{
    if (m_failure.isEmpty())
        m_failure = reason;
    m_cancelled = m_cancelled || tellsACancel(reason);
}

void RunJournal::failWith(const std::exception& e)
{
    fail(errorText(e));
    // The exception's type marks a cancel even when its text lacks the words tellsACancel() looks
    // for.
    m_cancelled = m_cancelled || dynamic_cast<const StatementCancelled*>(&e);
}

// A cancel outranks everything else. A failure counts as failed only if the run was not partly
// done; with m_partlyDone set, the same failure gives warned, as a remark alone does. Only a run
// with neither a failure nor a remark is done.
QString RunJournal::outcome() const
{
    if (m_cancelled)
        return run_result::cancelled;
    if (!m_failure.isEmpty() && !m_partlyDone)
        return run_result::failed;
    return m_remark.isEmpty() && m_failure.isEmpty() ? run_result::done : run_result::warned;
}

void RunJournal::end()
{
    if (!m_begun || m_ended)
        return;
    // Set before the write, so that after a failed write the destructor does not try once more.
    m_ended = true;
    // A zero id stands for a run whose row was not inserted, so there is nothing to complete.
    if (m_id == 0)
        return;
    // PostgreSQL carries out the UPDATE in the WITH even though the INSERT does not read from it,
    // so a run without files, whose array is empty, still gets its end. The reason stored is the
    // failure if there is one, otherwise the first warning.
    try {
        // A cancelled run still owes its row its end, and its files; both go in one statement, so nothing
        // in a file's row may fail it (a path past the column's 1000 characters is kept cut).
        m_db.runDespiteCancel(
            QStringLiteral("WITH FIM AS (UPDATE valto_mat.integracao_execucao\n"
                           "                SET fim = valto.sysdate(), resultado = :resultado, motivo = :motivo,\n"
                           "                    pedidos = :pedidos, linhas = :linhas, rotas = :rotas\n"
                           "              WHERE id_execucao = :id)\n"
                           "INSERT INTO valto_mat.integracao_execucao_arquivo\n"
                           "    (id_execucao, ordem, sentido, nome, tamanho, sha256)\n"
                           "SELECT :id, F.ordem, F.sentido, LEFT(F.nome, 1000), F.tamanho, F.sha256\n"
                           "  FROM json_to_recordset(CAST(:arquivos AS json))\n"
                           "       AS F(ordem integer, sentido text, nome text, tamanho bigint, sha256 text)"),
            {{QStringLiteral("id"), m_id},
             {QStringLiteral("resultado"), outcome()},
             {QStringLiteral("motivo"), m_failure.isEmpty() ? m_remark : m_failure},
             {QStringLiteral("pedidos"), m_orders},
             {QStringLiteral("linhas"), m_lines},
             {QStringLiteral("rotas"), m_routes},
             {QStringLiteral("arquivos"), measuredFiles()}});
        qCInfo(categoryOf(m_operation)).noquote() << "run" << m_id << "ended:" << outcome() << "-" << m_orders
                                                  << "orders," << m_lines << "lines," << m_routes << "routes";
    } catch (const std::exception& e) {
        warnNotJournaled(e);
    }
}

// Starts the digest on a thread of its own, to be collected by currentDigest(). It is filed under
// path even when the bytes are read from contentsAt, and serves only if path ends up with that
// source's size and modification time, as after a rename.
void RunJournal::hashNow(const QString& path, const QString& contentsAt)
{
    const QString source = contentsAt.isEmpty() ? path : contentsAt;
    // The source name is captured by value because the thread may still be reading after this call
    // returns.
    m_early.insert(path, std::async(std::launch::async, [source] { return digestOf(source); }).share());
}

RunJournal::Digest RunJournal::digestOf(const QString& path)
{
    Digest digest;
    digest.modified = QFileInfo(path).lastModified(); // before reading: a change meanwhile shows
    QFile file(path);
    // A file that cannot be opened returns without read being set, and measuredFiles() leaves it
    // out.
    if (!file.open(QIODevice::ReadOnly))
        return digest;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    digest.read = true;
    digest.size = file.size();
    digest.sha256 = QString::fromLatin1(hash.result().toHex());
    return digest;
}

// The file as the run left it: the digest made early while the file is still that one, else read now.
RunJournal::Digest RunJournal::currentDigest(const QString& path)
{
    const QFileInfo now(path);
    if (const auto early = m_early.constFind(path); early != m_early.cend()) {
        // get() waits if the early digest is still being computed.
        const Digest& digest = early->get();
        // Size and time must both match: a file hashed at 500 bytes and since grown to 620 is read
        // again.
        if (digest.read && now.exists() && now.size() == digest.size && now.lastModified() == digest.modified)
            return digest;
    }
    return now.exists() ? digestOf(path) : Digest();
}

// The files as the run left them, as JSON rows; one gone by then is left out.
QString RunJournal::measuredFiles()
{
    QJsonArray files;
    // Many megabytes may be read: the windows stay painted meanwhile.
    runAside([&] {
        // This runs on another thread when called from the application's, but runAside() waits for
        // it, so the captured locals stay alive. It touches neither the database nor a widget, as
        // runAside() requires.
        for (const auto& [direction, path] : std::as_const(m_files)) {
            const Digest digest = currentDigest(path);
            if (!digest.read)
                continue;
            // Numbered by the rows already added, not by the place in m_files: if the second of
            // three files is gone, the others get 1 and 2.
            files << QJsonObject{{QStringLiteral("ordem"), int(files.size()) + 1},
                                 {QStringLiteral("sentido"), direction},
                                 {QStringLiteral("nome"), QFileInfo(path).absoluteFilePath()},
                                 {QStringLiteral("tamanho"), digest.size},
                                 {QStringLiteral("sha256"), digest.sha256}};
        }
    });
    return QString::fromUtf8(QJsonDocument(files).toJson(QJsonDocument::Compact));
}

void RunJournal::message(MessageKind kind, const QString& text)
{
    // The hook runs before the error is recorded or shown; showing it may hold the run until the
    // user answers.
    if (kind == MessageKind::Error && m_beforeError)
        m_beforeError();
    // An error shown to the user also fails the run in the journal, without a separate call to
    // fail(). Of the warnings only the first is kept as the remark.
    if (kind == MessageKind::Error)
        fail(text);
    else if (kind == MessageKind::Warning && m_remark.isEmpty())
        m_remark = text;
    if (m_forward)
        m_forward->message(kind, text);
}

// With no Ui to ask, the answer is no, so a step that needs consent is not taken.
bool RunJournal::confirm(const QString& text)
{
    return m_forward && m_forward->confirm(text);
}

QString RunJournal::saveFileName(const QString& title, const QString& filter, const QString& defaultSuffix)
{
    // An empty name is what a dismissed dialogue gives, as ExportaGridExcel() expects, so callers
    // need no separate case for a run without a Ui.
    return m_forward ? m_forward->saveFileName(title, filter, defaultSuffix) : QString();
}

QString RunJournal::openFileName(const QString& title, const QString& filter)
{
    return m_forward ? m_forward->openFileName(title, filter) : QString();
}

int RunJournal::execModal(QWidget* window)
{
    // Without a Ui the window is not opened and the result is 0, the same value as
    // QDialog::Rejected.
    return m_forward ? m_forward->execModal(window) : 0;
}

void RunJournal::processEvents()
{
    if (m_forward)
        m_forward->processEvents();
}

void RunJournal::copyToClipboard(const QString& text)
{
    if (m_forward)
        m_forward->copyToClipboard(text);
}

void RunJournal::openDocument(const QString& path)
{
    if (m_forward)
        m_forward->openDocument(path);
}

} // namespace routing
