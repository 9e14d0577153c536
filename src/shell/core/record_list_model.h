#pragma once

#include "shell/core/rows.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QVector>

namespace routing {

// A list read from the database and kept in memory: fields by name (without regard to case), typed
// values under Qt::EditRole, Brazilian display text under Qt::DisplayRole.
class RecordListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordListModel(QObject* parent = nullptr);

    // Replaces the rows and fields with the query's.
    void load(Rows& query);
    // Replaces the rows and fields with ones made in memory (each row holds a value per field).
    void setRows(const QStringList& fields, const QVector<QVariantList>& rows);
    void clear();
    bool isOpen() const { return m_open; }

    int fieldIndex(const QString& name) const;
    QString fieldName(int column) const { return m_fields.value(column); }
    const QStringList& fieldNames() const { return m_fields; }
    QVariant value(int row, const QString& field) const;
    QVariant value(int row, int column) const { return m_rows.at(row).at(column); }

    void setCaption(const QString& field, const QString& caption);
    // A numeric display mask such as "##,##0.00".
    void setMask(const QString& field, const QString& mask);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    QVector<QVariantList>& rowsRef() { return m_rows; }

private:
    QStringList m_fields;
    QVector<QVariantList> m_rows;
    QHash<QString, QString> m_captions; // by upper-case field name
    QHash<QString, QString> m_masks;
    bool m_open = false;
};

} // namespace routing
