#pragma once

#include "shell/core/record_list_model.h"

#include <QColor>
#include <QHash>
#include <functional>

namespace routing {

// A list whose only editable column is the in-memory selection mark SELECIONADO (0 or 1); marks are
// never written to the database and every reload resets them to 0.
class SelectableListModel : public RecordListModel {
    Q_OBJECT
public:
    static constexpr const char* markField = "SELECIONADO";

    explicit SelectableListModel(QObject* parent = nullptr);

    int markColumn() const { return fieldIndex(QLatin1String(markField)); }
    bool isMarked(int row) const;
    void setMark(int row, bool marked);
    // Sets (value 0/1) or inverts (value -1) the marks of many rows with one change notice.
    void applyMarks(const QList<int>& rows, int value);
    int markedCount() const;
    // The marked rows, in the list's order.
    QList<int> markedRows() const;

    // Text colour of a row's cells (black when not given).
    void setRowColor(std::function<QColor(int row)> color) { m_rowColor = std::move(color); }

    // Rows that call for the user's attention, by row, with what to tell about each: they are drawn on
    // attentionColor() and the text is their tooltip. A reload or a clear drops them with their rows.
    void setRowNotes(const QHash<int, QString>& notes);
    QString rowNote(int row) const { return m_rowNotes.value(row); }
    // The palette's highlight, lightened so that the row's text stays readable and a selected row still
    // stands out.
    static QColor attentionColor();

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    std::function<QColor(int)> m_rowColor;
    QHash<int, QString> m_rowNotes;
};

} // namespace routing
