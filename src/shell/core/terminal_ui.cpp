#include "shell/core/terminal_ui.h"

#include <QStringList>
#include <cstdio>
#include <unistd.h>

namespace routing {

QString messageKindName(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning:
        return QStringLiteral("warning");
    case MessageKind::Error:
        return QStringLiteral("error");
    case MessageKind::Information:
        return QStringLiteral("information");
    case MessageKind::Confirmation:
        return QStringLiteral("confirmation");
    }
    return {};
}

TerminalUi::TerminalUi(bool assumeYes)
    : m_assumeYes(assumeYes)
    , m_out(stdout)
{}

void TerminalUi::print(MessageKind kind, const QString& text)
{
    // One message per line, whatever line breaks the text carries.
    QString flat = text;
    flat.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_out << messageKindName(kind) << ": " << flat << Qt::endl;
}

void TerminalUi::message(MessageKind kind, const QString& text)
{
    if (kind == MessageKind::Error || kind == MessageKind::Warning)
        m_failureShown = true;
    print(kind, text);
}

bool TerminalUi::confirm(const QString& text)
{
    print(MessageKind::Confirmation, text);
    if (m_assumeYes)
        return true;
    if (!isatty(STDIN_FILENO)) {
        message(MessageKind::Error,
                QStringLiteral("Não há terminal para responder à confirmação: use --yes para confirmar."));
        return false;
    }
    m_out << "[s/N] " << Qt::flush;
    char answer[16] = {};
    if (!std::fgets(answer, sizeof answer, stdin))
        return false;
    return answer[0] == 's' || answer[0] == 'S' || answer[0] == 'y' || answer[0] == 'Y';
}

QString TerminalUi::saveFileName(const QString&, const QString&, const QString&)
{
    return {};
}

QString TerminalUi::openFileName(const QString&, const QString&)
{
    return {};
}

int TerminalUi::execModal(QWidget*)
{
    return 0;
}

void TerminalUi::copyToClipboard(const QString& text)
{
    m_out << text << Qt::flush;
}

void TerminalUi::openDocument(const QString& path)
{
    m_out << "file: " << path << Qt::endl;
}

} // namespace routing
