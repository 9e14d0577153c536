#include "routing_screen/widgets/date_edit.h"

#include <QLocale>

namespace routing {

PeriodDateEdit::PeriodDateEdit(QWidget* parent)
    : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
    // The calendar's month and day names come from the locale, not from Qt's catalogue.
    setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
}

QDateEdit* dateEdit(const QString& name, QWidget* parent)
{
    auto* edit = new PeriodDateEdit(parent);
    edit->setObjectName(name);
    return edit;
}

} // namespace routing
