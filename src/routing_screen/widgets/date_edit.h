#pragma once

class QDateEdit;
class QString;
class QWidget;

namespace routing {

// A date edit of the routing windows' periods: dd/MM/yyyy with a calendar in Portuguese.
QDateEdit* dateEdit(const QString& name, QWidget* parent);

} // namespace routing
