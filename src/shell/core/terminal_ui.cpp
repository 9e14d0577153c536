/*
 * Carries messages, questions and file paths as text on standard output, and redraws a progress
 * line on a stream of its own. A refused confirmation goes through message(), which also sets the
 * flag failureShown() reports. The progress setters only store values: nothing appears until
 * repaint() runs after show().
 */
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
    // CRLF goes first so that it becomes one space; the other order would leave a stray carriage
    // return.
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
    // With input redirected nobody can answer, so the refusal is reported as an error, which lets
    // failureShown() tell it from a typed "no".
    if (!isatty(STDIN_FILENO)) {
        message(MessageKind::Error,
                QStringLiteral("Não há terminal para responder à confirmação: use --yes para confirmar."));
        return false;
    }
    m_out << "[s/N] " << Qt::flush;
    char answer[16] = {};
    // End of input counts as no.
    if (!std::fgets(answer, sizeof answer, stdin))
        return false;
    // Just the first character decides: "sim" and "yes" confirm, an empty line or " s" refuses.
    return answer[0] == 's' || answer[0] == 'S' || answer[0] == 'y' || answer[0] == 'Y';
}

QString TerminalUi::saveFileName(const QString&, const QString&, const QString&)
{
    // Empty means cancelled, so a flow that asks for a path sees a user who gave none.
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

TerminalProgress::TerminalProgress(std::FILE* stream)
    : m_stream(stream)
    , m_terminal(::isatty(::fileno(stream)) == 1)
{}

TerminalProgress::~TerminalProgress()
{
    hide();
}

void TerminalProgress::hide()
{
    // Erases only what repaint() drew, so a redirected stream receives no escape codes.
    if (m_drawn) {
        std::fputs("\r\033[K", m_stream);
        std::fflush(m_stream);
    }
    m_drawn = false;
    m_shown = false;
}

void TerminalProgress::repaint()
{
    if (!m_terminal || !m_shown)
        return;
    QString line = m_label.trimmed();
    if (m_maximum > 0)
        line += QStringLiteral(" %1/%2").arg(m_position).arg(m_maximum);
    // The old line is cleared first, or a shorter text would leave the tail of a longer one.
    std::fprintf(m_stream, "\r\033[K%s", line.toLocal8Bit().constData());
    std::fflush(m_stream);
    m_drawn = true;
}

} // namespace routing
