#pragma once

#include "route_return/core/return_import.h"

namespace routing::route_return {

// Visilog's answer (the JSON list of routes of its route service) imported. Unlike the file imports it
// keeps what it could import: the accepted routes and orders commit even when others are rejected, and
// the inconsistencies are stored in the table (the outcome lists them from there).
ImportOutcome importVisilog(Database& db, Ui& ui, const ImportSettings& settings, const QString& arquivoJSon);

// Visilog's "&Processar Retorno" as one journaled run (an analysis is not journaled): the period's routes
// asked of the service by fetch, then handed to import with the run's journal, which the import's
// settings must carry. False, with a warning, when the service has no active route in the period.
bool importVisilogPeriod(Database& db,
                         Ui& ui,
                         int company,
                         ImportMode mode,
                         const std::function<QString()>& fetch,
                         const std::function<void(const QString& answer, RunJournal& journal)>& import);

// The inconsistencies under scratch key 1, by order number: what the Visilog window lists.
QList<Inconsistency> storedInconsistencies(Database& db);

extern const QString noActiveRoutesMessage;

} // namespace routing::route_return
