#pragma once

#include "shell/core/rows.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QVector>

namespace routing {

// A list read from the database and kept in memory: fields by name (without regard to case), typed
// values under Qt::EditRole, Brazilian display text under Qt::DisplayRole. A list read from the
// database keeps the server's result and reads each value when it is asked for, so a list of many
// thousand rows is ready at once.
class RecordListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordListModel(QObject* parent = nullptr);

    // Replaces the rows and fields with the query's.
    void load(const Rows& query);
    // Replaces the rows and fields with ones made in memory (each row holds a value per field).
    void setRows(const QStringList& fields, const QVector<QVariantList>& rows);
    void clear();
    bool isOpen() const { return m_open; }

    int fieldIndex(const QString& name) const;
    QString fieldName(int column) const { return m_fields.value(column); }
    const QStringList& fieldNames() const { return m_fields; }
    QVariant value(int row, const QString& field) const;
    QVariant value(int row, int column) const;

    void setCaption(const QString& field, const QString& caption);
    // A numeric display mask such as "##,##0.00".
    void setMask(const QString& field, const QString& mask);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    // Changes one value of the list in memory (the database is not touched).
    void setValue(int row, int column, const QVariant& value);

private:
    void setFields(const QStringList& fields);
    static quint64 cellKey(int row, int column) { return quint64(quint32(row)) << 32 | quint32(column); }

    QStringList m_fields;
    QHash<QString, int> m_fieldIndex;   // by upper-case field name
    Rows m_result;                      // a list read from the database
    QHash<quint64, QVariant> m_changed; // its values changed in memory
    QVector<QVariantList> m_rows;       // a list made in memory
    QHash<QString, QString> m_captions; // by upper-case field name
    QHash<QString, QString> m_masks;
    bool m_open = false;
};

} // namespace routing
