#include "routing_screen/widgets/date_edit.h"

#include <QDateEdit>
#include <QLocale>

namespace routing {

QDateEdit* dateEdit(const QString& name, QWidget* parent)
{
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    edit->setCalendarPopup(true);
    // The calendar's month and day names come from the locale, not from Qt's catalogue.
    edit->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    return edit;
}

} // namespace routing
