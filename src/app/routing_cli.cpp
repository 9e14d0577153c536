// routing: the command-line front end to the routing integration operations.

#include "app/cli.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <memory>

int main(int argc, char** argv)
{
    // Without TZ the C library looks at /etc/localtime again for every date it converts (two file
    // system calls per row of a list); naming the same zone once spares them.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    // Only a route's picture needs fonts, so only then is there a (windowless) GUI application.
    const bool picture = std::any_of(argv, argv + argc, [](const char* argument) {
        return QByteArray(argument) == "--picture" || QByteArray(argument).startsWith("--picture=");
    });
    if (picture && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app =
        picture ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    app->setApplicationName(QStringLiteral("routing"));
    return routing::runCli(app->arguments());
}
