#pragma once

#include <QDateEdit>

class QString;

namespace routing {

// A date edit of the routing windows' periods: dd/MM/yyyy with a calendar in Portuguese.
class PeriodDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit PeriodDateEdit(QWidget* parent = nullptr);
};

// A PeriodDateEdit of that object name.
QDateEdit* dateEdit(const QString& name, QWidget* parent);

} // namespace routing
