/*
 * Turns the marked pending orders into release, block or not-consulted decisions and stores them
 * in the database. The rows are gathered first and the whole run's documents are handed to the
 * consult object; then each chunk is consulted, decided from the shared hash of consults, written,
 * and turned into result rows. Deciding only reads, so a chunk can be written in one transaction
 * and, when that throws, written again order by order from the same decisions. Within a chunk the
 * consults must be in the hash before the decisions are made, since a legal person missing from it
 * becomes an error row.
 */
#include "sefaz/core/sefaz_check.h"

#include "routing_screen/core/selectable_list_model.h"
#include "sefaz/core/sefaz_consult.h"
#include "shell/core/database.h"
#include "shell/core/logging.h"
#include "shell/core/progress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace routing {

namespace {

// The history text of an occurrence when the consult came to a result; a consult that did not gets
// notReached and its reason instead.
const QString automaticConsult = QStringLiteral("Consulta Automática Sefaz");
// Orders checked and written together.
constexpr int chunkSize = 500;

// Ends as a full sentence because decide appends " Motivo: " and the consult's own reason to it.
const QString notReached = QStringLiteral("Não foi possível efetuar a consulta na Sefaz no momento da Expedição por "
                                          "problemas com conexão na Internet.");

// The situation and colour arrive as UTF-8 literals of this source; blocked becomes the SIM or NÃO
// shown in the list.
SefazResultRow resultRow(double order, const QString& client, const char* situation, const char* colour, bool blocked)
{
    return {order,
            client,
            QString::fromUtf8(situation),
            blocked ? QStringLiteral("SIM") : QStringLiteral("NÃO"),
            QString::fromUtf8(colour)};
}

} // namespace

// The database and the consult object are held by reference, so both must outlive the check. The
// clock supplies only the day used in the names of the stored answers; the dates in the tables
// come from the database.
SefazCheck::SefazCheck(Database& db, TF_SEFAZ& consult, WorkstationClock clock)
    : m_db(db)
    , m_consult(consult)
    , m_clock(std::move(clock))
{}

// Uses the same condition as the gathering loop of consultarDadosSefaz, so it is true exactly when
// that loop would find at least one row. The two conditions have to change together.
bool SefazCheck::needsCheck(const SelectableListModel& pending)
{
    for (int row = 0; row < pending.rowCount(); ++row) {
        if (pending.value(row, QStringLiteral("CONSULTA_SEFAZ")).toDouble() > 0 && pending.isMarked(row))
            return true;
    }
    return false;
}

// Gathers the rows, starts all the queries, then works chunk by chunk: 1200 rows make chunks of
// 500, 500 and 200. A cancelled consult leaves through an exception that is not caught here, so
// the chunks finished before it stay written and no list is returned.
QList<SefazResultRow> SefazCheck::consultarDadosSefaz(SelectableListModel& pending,
                                                      ProgressDisplay& progress,
                                                      const std::function<void(const SefazResultRow&)>& onRow)
{
    QList<SefazResultRow> results;
    progress.setMaximum(pending.rowCount());
    // The row numbers are fixed before any chunk runs, because checkChunk takes marks off as it
    // goes. They stay valid only while no row is added to or removed from the list.
    QList<int> rows;
    for (int row = 0; row < pending.rowCount(); ++row) {
        if (pending.value(row, QStringLiteral("CONSULTA_SEFAZ")).toDouble() > 0 && pending.isMarked(row))
            rows << row;
    }
    QHash<QString, TF_SEFAZ::Consulta> consults; // each client and state once per run
    // Every document of the run goes to the manager at once: while it answers, the chunks already
    // answered are written.
    QHash<QString, int> firstRow;
    // The hash of consults is still empty here, so this lists each legal person's document of the
    // run once. Here firstRow serves only to drop the repeated ones.
    const QList<std::pair<QString, QString>> documents = documentsOf(pending, rows, consults, firstRow);
    qCInfo(lcSefaz) << "check of" << rows.size() << "orders:" << documents.size() << "registrations to consult";
    // The later ConsultaVarios calls find their documents in this batch. Without this call the
    // first chunk would start a batch of its own documents alone, and a later chunk with others
    // would have to start another.
    if (!documents.isEmpty())
        m_consult.beginConsults(documents);
    for (qsizetype start = 0; start < rows.size(); start += chunkSize) {
        const QList<int> chunk = rows.mid(start, chunkSize);
        // Positions count from 1 over the whole pending list, not over the marked rows: the row
        // with index 4 shows as 5.
        progress.setPosition(chunk.first() + 1);
        progress.setLabel(QStringLiteral("Consultando o Pedido... ") +
                          pending.value(chunk.first(), QStringLiteral("SEQUENCIAL_PEDIDO")).toString());
        progress.repaint();
        // Must come before checkChunk, which reads the hash and asks nobody.
        consultClients(pending, chunk, consults, progress);
        for (const SefazResultRow& row : checkChunk(pending, chunk, consults)) {
            results << row;
            if (onRow)
                onRow(row);
        }
        progress.setPosition(chunk.last() + 1);
        progress.setLabel(QStringLiteral("Consultando o Pedido... ") +
                          pending.value(chunk.last(), QStringLiteral("SEQUENCIAL_PEDIDO")).toString());
        progress.repaint();
    }
    // The last marked row may lie well before the end of the list, so the bar is taken to its
    // maximum here, also when no row was checked.
    progress.setPosition(pending.rowCount());
    qCInfo(lcSefaz) << "check ended:" << results.size() << "result rows";
    return results;
}

// Skips a document already in consults (an earlier chunk) or in firstRow (an earlier row of this
// call). With rows A, B, A and B already consulted, the result is A alone, with firstRow pointing
// at the first A.
QList<std::pair<QString, QString>> SefazCheck::documentsOf(const SelectableListModel& pending,
                                                           const QList<int>& rows,
                                                           const QHash<QString, TF_SEFAZ::Consulta>& consults,
                                                           QHash<QString, int>& firstRow)
{
    QList<std::pair<QString, QString>> documents;
    for (int row : rows) {
        if (pending.value(row, QStringLiteral("TIPO_PESSOA")).toString() != QLatin1String("J"))
            continue;
        const QString cnpj = pending.value(row, QStringLiteral("CGC")).toString();
        const QString uf = pending.value(row, QStringLiteral("UF")).toString();
        const QString key = TF_SEFAZ::chave(cnpj, uf);
        if (!consults.contains(key) && !firstRow.contains(key)) {
            documents << std::pair{cnpj, uf};
            firstRow.insert(key, row);
        }
    }
    return documents;
}

// Merges the chunk's answers into the run's hash, so that a later chunk with the same client and
// state finds them there. A chunk with nothing new to consult returns before touching the consult
// object.
void SefazCheck::consultClients(const SelectableListModel& pending,
                                const QList<int>& rows,
                                QHash<QString, TF_SEFAZ::Consulta>& consults,
                                ProgressDisplay& progress)
{
    QHash<QString, int> firstRow; // the order shown while a document is consulted
    const QList<std::pair<QString, QString>> documents = documentsOf(pending, rows, consults, firstRow);
    if (documents.isEmpty())
        return;
    ThrottledProgress step(progress);
    consults.insert(m_consult.ConsultaVarios(documents, [&](const QString& cnpj, const QString& uf) {
        // The callback is given the document, not the row, so the row comes back through the same
        // key that documentsOf used to store it.
        const int row = firstRow.value(TF_SEFAZ::chave(cnpj, uf));
        progress.setLabel(QStringLiteral("Consultando o Pedido... ") +
                          pending.value(row, QStringLiteral("SEQUENCIAL_PEDIDO")).toString());
        step.step(row + 1);
    }));
}

// What the check decides for one order, before anything is written.
struct SefazCheck::Decision {
    // Ties the decision to its place in the pending list; checkChunk compares it to tell a decided
    // row from one left without a decision.
    int row = 0;
    double order = 0;
    double client = 0;
    // Goes to the order's SITUACAO_SINTEGRA: "H" released, "B" blocked, "N" not consulted.
    QString status;
    // Whether a client occurrence is written; it stays false for a client who is not a legal
    // person, whose order gets its status only.
    bool occurrence = false;
    QString history;
    QString cnpj;
    // The answer's XML, stored with the occurrence. When it is empty, the occurrence has neither a
    // file nor a file name.
    QString answer;
    // Leads to a blocking history for the client and to the order losing its mark.
    bool blocked = false;
    SefazResultRow result;
};

// Decides every row, tries to write all decisions in one go, and falls back to one order at a time
// when that throws. If one decision of 500 cannot be written, the other 499 still get their own
// result and only that one shows the error row.
QList<SefazResultRow> SefazCheck::checkChunk(SelectableListModel& pending,
                                             const QList<int>& rows,
                                             const QHash<QString, TF_SEFAZ::Consulta>& consults)
{
    QList<Decision> decisions;
    QList<SefazResultRow> results;
    for (int row : rows) {
        const std::optional<Decision> decision = decide(pending, row, consults);
        if (decision)
            decisions << *decision;
    }
    // Turns true only after writeAll has returned, its commit included.
    bool written = false;
    try {
        writeAll(decisions);
        written = true;
    } catch (const std::exception&) {
        // Each order on its own, so that an error stays with the order that met it.
    }
    // Walks the decisions beside the rows, as both are in the same order. With rows 3, 7, 9 and no
    // decision for 7, the decisions are 3 and 9: at row 7 the next one belongs to 9, so 7 gets the
    // error row and the index waits.
    qsizetype next = 0;
    for (int row : rows) {
        const bool decided = next < decisions.size() && decisions[next].row == row;
        // The short circuit matters: writeOne runs only when the common write failed, otherwise
        // each order would be recorded twice.
        if (decided && (written || writeOne(decisions[next]))) {
            // The mark goes only after the block has been written.
            if (decisions[next].blocked)
                pending.setMark(row, false);
            results << decisions[next].result;
        } else {
            // Reached both by an order without a decision and by one whose own write failed.
            results << resultRow(pending.value(row, QStringLiteral("SEQUENCIAL_PEDIDO")).toDouble(),
                                 clientText(pending, row),
                                 "***ERRO NA CONSULTA A SEFAZ***",
                                 "Red",
                                 false);
        }
        // Moves on after a failed write too, or the following rows would no longer meet their
        // decisions.
        if (decided)
            ++next;
    }
    return results;
}

// The code is padded on the left to eight characters, so that 1234 gives four blanks, "1234", a
// hyphen and the name. A longer code is not cut.
QString SefazCheck::clientText(const SelectableListModel& pending, int row)
{
    return pending.value(row, QStringLiteral("CODIGO_CLIENTE")).toString().rightJustified(8) + QLatin1Char('-') +
           pending.value(row, QStringLiteral("REPRESENTANTE")).toString();
}

// Works from the pending row and the consults alone and writes nothing, which lets checkChunk
// write the same decision by either route.
std::optional<SefazCheck::Decision>
SefazCheck::decide(const SelectableListModel& pending, int row, const QHash<QString, TF_SEFAZ::Consulta>& consults)
{
    const auto value = [&](const char* field) { return pending.value(row, QLatin1String(field)); };
    Decision d;
    d.row = row;
    d.order = value("SEQUENCIAL_PEDIDO").toDouble();
    d.client = value("CODIGO_CLIENTE").toDouble();
    d.cnpj = value("CGC").toString();
    const QString client = clientText(pending, row);
    // Only a legal person has a registration to consult; documentsOf leaves the others out by the
    // same test, so this return must stay ahead of the lookup.
    if (value("TIPO_PESSOA").toString() != QLatin1String("J")) {
        d.status = QStringLiteral("H");
        d.result = resultRow(d.order, client, "HABILITADO", "Green", false);
        return d;
    }
    // The key must be built from the same two fields as in documentsOf. It is missing when reading
    // the result threw in ConsultaVarios.
    const auto consult = consults.constFind(TF_SEFAZ::chave(d.cnpj, value("UF").toString()));
    if (consult == consults.cend())
        return std::nullopt;
    d.occurrence = true;
    d.history = automaticConsult;
    d.answer = consult->cadastro.XML;
    switch (consult->resultado) {
    case TF_SEFAZ::Ativo:
        d.status = QStringLiteral("H");
        d.result = resultRow(d.order, client, "HABILITADO", "Green", false);
        break;
    // The one outcome that blocks: it adds the blocking history and takes the order out of the
    // marked ones.
    case TF_SEFAZ::Inativo:
        d.status = QStringLiteral("B");
        d.blocked = true;
        d.result = resultRow(d.order, client, "BLOQUEADO", "Red", true);
        break;
    case TF_SEFAZ::SemWebservice:
        d.status = QStringLiteral("H");
        d.result = resultRow(d.order, client, "UF sem Webservice", "Green", false);
        break;
    // SEFAZ did answer, but with a status other than 111 or 112; the order is released and shown
    // as exempt.
    case TF_SEFAZ::SemResposta:
        d.status = QStringLiteral("H");
        d.result = resultRow(d.order, client, "ISENTO", "Green", false);
        break;
    default:
        // SEFAZ was not reached: the occurrence keeps the reason, the order is neither released nor blocked.
        d.history = notReached + QStringLiteral(" Motivo: ") + consult->cadastro.MotivoRetorno;
        d.status = QStringLiteral("N");
        d.result = resultRow(d.order, client, "NAO CONSULTADO", "clBlack", false);
        break;
    }
    return d;
}

// Every decision of a chunk in one transaction: the occurrences, the blocking histories, the orders'
// statuses, each kind in one statement. The answers travel once each, however many orders share them.
void SefazCheck::writeAll(const QList<Decision>& decisions)
{
    QJsonArray occurrences;
    QJsonArray blocked;
    QJsonArray statuses;
    QJsonArray answers;
    QHash<QString, int> answerIndex;
    // Read once, so all the file names of the chunk carry the same day.
    const QString day = m_clock().date().toString(QStringLiteral("ddMMyyyy"));
    for (const Decision& d : decisions) {
        // The cast makes the number an integer in the JSON, to be read back as bigint.
        statuses.append(
            QJsonObject{{QStringLiteral("pedido"), qint64(d.order)}, {QStringLiteral("situacao"), d.status}});
        // One entry for each blocked order, so a client with two of them gets two histories, just
        // as writeOne would give.
        if (d.blocked)
            blocked.append(qint64(d.client));
        if (!d.occurrence)
            continue;
        // The history is cut to 4000 characters, as in recordOccurrence.
        QJsonObject occurrence{{QStringLiteral("cliente"), qint64(d.client)},
                               {QStringLiteral("historico"), d.history.left(4000)}};
        // Orders with answers A, A, B send the list A, B and the indexes 1, 1, 2. The index starts
        // at 1 because WITH ORDINALITY numbers the elements from 1. Without an answer both fields
        // are left out and read as null, and the LEFT JOIN still keeps the occurrence.
        if (!d.answer.isEmpty()) {
            if (!answerIndex.contains(d.answer)) {
                answerIndex.insert(d.answer, int(answers.size()) + 1);
                answers.append(d.answer);
            }
            occurrence.insert(QStringLiteral("arquivo"), answerIndex.value(d.answer));
            occurrence.insert(QStringLiteral("nome_arquivo"), QString(d.cnpj + day + QStringLiteral(".xml")));
        }
        occurrences.append(occurrence);
    }
    const auto json = [](const QJsonArray& array) {
        return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    };
    // Covers the three statements together; an exception from one of them leaves before the commit
    // and sends checkChunk to the single writes.
    Database::Transaction transaction(m_db);
    if (!occurrences.isEmpty())
        m_db.run(QStringLiteral(
                     "INSERT /*PRG #9001*/ INTO VALTO_FIN.OCORRENCIA_CLIENTE (SEQUENCIAL_OCORRENCIA_CLIENTE, "
                     "CODIGO_CLIENTE, DATA, TIPO_CONSULTA, TIPO_OCORRENCIA, HISTORICO, DATA_CRIACAO, USUARIO, "
                     "NOME_ARQUIVO, ARQUIVO)\n"
                     "SELECT NEXTVAL('VALTO_FIN.SQ_OCORRENCIA_CLIENTE'), R.CLIENTE, (SELECT VALTO.SYSDATE()), 'Z', 0, "
                     "R.HISTORICO, (SELECT VALTO.SYSDATE()), CURRENT_USER, R.NOME_ARQUIVO, A.XML\n"
                     "  FROM JSON_TO_RECORDSET(CAST(:OCORRENCIAS AS json))\n"
                     "       AS R(cliente bigint, historico text, nome_arquivo text, arquivo integer)\n"
                     "  LEFT JOIN JSON_ARRAY_ELEMENTS_TEXT(CAST(:RESPOSTAS AS json)) WITH ORDINALITY AS A(xml, n)\n"
                     "    ON A.N = R.ARQUIVO"),
                 {{QStringLiteral("OCORRENCIAS"), json(occurrences)}, {QStringLiteral("RESPOSTAS"), json(answers)}});
    // The elements come out of the JSON as text, hence the cast to bigint. The fixed values are
    // those of block, and have to stay equal to them.
    if (!blocked.isEmpty())
        m_db.run(QStringLiteral(
                     "INSERT INTO VALTO_FIN.HISTORICO_BLOQUEIO_CLIENTE (ID_HISTORICO_BLOQUEIO, DATA, MOTIVO, TIPO, "
                     "CODIGO_CLIENTE, USUARIO, TIPO_MOTIVO)\n"
                     "SELECT NEXTVAL('VALTO_FIN.SQ_HISTORICO_BLOQUEIO_CLIENTE'), (SELECT VALTO.SYSDATE()), "
                     "'NEGATIVADO - INATIVO NA SEFAZ', 'B', CAST(C.VALUE AS bigint), CURRENT_USER, 7\n"
                     "  FROM JSON_ARRAY_ELEMENTS_TEXT(CAST(:CLIENTES AS json)) AS C(value)"),
                 {{QStringLiteral("CLIENTES"), json(blocked)}});
    if (!statuses.isEmpty())
        m_db.run(
            QStringLiteral("UPDATE VALTO_VEN.PEDIDO P SET SITUACAO_SINTEGRA = R.SITUACAO\n"
                           "  FROM JSON_TO_RECORDSET(CAST(:SITUACOES AS json)) AS R(pedido bigint, situacao text)\n"
                           " WHERE P.SEQUENCIAL_PEDIDO = R.PEDIDO"),
            {{QStringLiteral("SITUACOES"), json(statuses)}});
    transaction.commit();
}

// Runs without a transaction of its own. The status comes last, so an order gets it only after its
// occurrence and block went in.
bool SefazCheck::writeOne(const Decision& d)
{
    try {
        if (d.occurrence)
            recordOccurrence(d.client, d.history, d.cnpj, d.answer);
        if (d.blocked)
            block(d.client);
        setOrderStatus(d.order, d.status);
        return true;
    } catch (const std::exception&) {
        // What was written before the error stays.
        return false;
    }
}

// Writes the same columns as the first statement of writeAll, with the answer passed directly
// instead of through an index. A change to one insert belongs in the other.
void SefazCheck::recordOccurrence(double client, const QString& history, const QString& cnpj, const QString& answer)
{
    // Without an answer the file name and the file are both bound as null strings, not as empty
    // text.
    const bool withAnswer = !answer.isEmpty();
    const QString fileName = cnpj + m_clock().date().toString(QStringLiteral("ddMMyyyy")) + QStringLiteral(".xml");
    m_db.run(
        QStringLiteral("INSERT /*PRG #9001*/ INTO VALTO_FIN.OCORRENCIA_CLIENTE (SEQUENCIAL_OCORRENCIA_CLIENTE, "
                       "CODIGO_CLIENTE, DATA, TIPO_CONSULTA, TIPO_OCORRENCIA, HISTORICO, DATA_CRIACAO, USUARIO, "
                       "NOME_ARQUIVO, ARQUIVO) VALUES (NEXTVAL('VALTO_FIN.SQ_OCORRENCIA_CLIENTE'), :CODIGO_CLIENTE, "
                       "VALTO.SYSDATE(), 'Z', 0, :HISTORICO, VALTO.SYSDATE(), CURRENT_USER, :NOME_ARQUIVO, :ARQUIVO)"),
        {{QStringLiteral("CODIGO_CLIENTE"), client},
         {QStringLiteral("HISTORICO"), history.left(4000)},
         {QStringLiteral("NOME_ARQUIVO"), withAnswer ? QVariant(fileName) : QVariant(QMetaType::fromType<QString>())},
         {QStringLiteral("ARQUIVO"), withAnswer ? QVariant(answer) : QVariant(QMetaType::fromType<QString>())}});
}

// The single-row counterpart of the blocking insert in writeAll.
void SefazCheck::block(double client)
{
    m_db.run(
        QStringLiteral("INSERT INTO VALTO_FIN.HISTORICO_BLOQUEIO_CLIENTE (ID_HISTORICO_BLOQUEIO, DATA, MOTIVO, TIPO, "
                       "CODIGO_CLIENTE, USUARIO, TIPO_MOTIVO) VALUES "
                       "(NEXTVAL('VALTO_FIN.SQ_HISTORICO_BLOQUEIO_CLIENTE'), VALTO.SYSDATE(), "
                       "'NEGATIVADO - INATIVO NA SEFAZ', 'B', :CODIGO_CLIENTE, CURRENT_USER, 7)"),
        {{QStringLiteral("CODIGO_CLIENTE"), client}});
}

// Touches only SITUACAO_SINTEGRA; an order number that matches no row changes nothing and raises
// no error.
void SefazCheck::setOrderStatus(double order, const QString& status)
{
    m_db.run(
        QStringLiteral("UPDATE VALTO_VEN.PEDIDO SET SITUACAO_SINTEGRA = :SITUACAO WHERE SEQUENCIAL_PEDIDO = :PEDIDO"),
        {{QStringLiteral("SITUACAO"), status}, {QStringLiteral("PEDIDO"), order}});
}

} // namespace routing
