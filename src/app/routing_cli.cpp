// routing: the command-line front end to the routing integration operations.

#include "app/cli.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("routing"));
    return routing::runCli(app.arguments());
}
