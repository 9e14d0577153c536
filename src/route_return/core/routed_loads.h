#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace routing {
class Database;
class RecordListModel;
class Ui;
} // namespace routing

namespace routing::route_return {

// The details of a return: its manifests (with vehicle, model and owner) and the orders of each, as
// the orders stand now (their current manifest and loading order).
void loadManifests(Database& db, qint64 returnKey, RecordListModel& model);
void loadOrders(Database& db, qint64 returnKey, RecordListModel& model);

// The file a return was imported from.
struct StoredFile {
    QString name;
    QByteArray bytes;
};
// Nothing when the return has no stored file (or no longer exists).
std::optional<StoredFile> storedFile(Database& db, qint64 returnKey);
// The stored name's last part, so that a name with folders or ".." never leads outside the folder it
// is saved in; a name left empty becomes "retorno_<key>.txt".
QString safeFileName(const QString& storedName, qint64 returnKey);
// Writes the file into the folder under its safe name, replacing a file of that name in one step;
// returns the path. Throws Error when it cannot be written.
QString saveStoredFile(const StoredFile& file, qint64 returnKey, const QString& folder);

extern const QString undoQuestion;
extern const QString undoRavexRefused;
extern const QString undoRefused;
extern const QString undoDone;

// "Excluir Rota": after the question, the server routine undoes the return. stillListed reopens the
// routed loads list and tells whether the return is still in it (the routine refused, saying why in
// its INCONSISTENCIAS). A failure of the routine is passed on after the list was reopened. Returns
// true when the return was undone.
bool excluirRota(Database& db, Ui& ui, int layout, qint64 returnKey, const std::function<bool()>& stillListed);

} // namespace routing::route_return
