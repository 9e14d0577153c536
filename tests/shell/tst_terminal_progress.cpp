// The command line's progress line: drawn in place on a terminal, never written when standard error is
// a pipe or a file.

#include "shell/core/terminal_ui.h"

#include <QtTest>
#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

using namespace routing;

namespace {

// What a run of the progress display wrote to a stream on the given descriptor.
QByteArray drawnOn(int writeFd, int readFd)
{
    std::FILE* stream = ::fdopen(writeFd, "w");
    {
        TerminalProgress progress(stream);
        progress.start();
        progress.setLabel(QStringLiteral("Gerando arquivo pedidos.txt "));
        progress.setMaximum(10);
        progress.setPosition(5);
        progress.repaint();
    }
    std::fclose(stream);
    ::fcntl(readFd, F_SETFL, O_NONBLOCK);
    QByteArray text;
    char buffer[512];
    for (ssize_t n; (n = ::read(readFd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(readFd);
    return text;
}

} // namespace

class TestTerminalProgress : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void drawnInPlaceOnATerminal()
    {
        int controller = -1;
        int terminal = -1;
        QVERIFY(::openpty(&controller, &terminal, nullptr, nullptr, nullptr) == 0);
        termios mode{};
        ::tcgetattr(terminal, &mode);
        cfmakeraw(&mode); // bytes as written
        ::tcsetattr(terminal, TCSANOW, &mode);
        QCOMPARE(drawnOn(terminal, controller), QByteArray("\r\033[K\r\033[KGerando arquivo pedidos.txt 5/10\r\033[K"));
    }

    void silentOnAPipe()
    {
        int ends[2];
        QVERIFY(::pipe(ends) == 0);
        QCOMPARE(drawnOn(ends[1], ends[0]), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestTerminalProgress)
#include "tst_terminal_progress.moc"
