// routing: the command-line front end to the routing integration operations.

#include "app/cli.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    // Without TZ the C library looks at /etc/localtime again for every date it converts (two file
    // system calls per row of a list); naming the same zone once spares them.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("routing"));
    return routing::runCli(app.arguments());
}
