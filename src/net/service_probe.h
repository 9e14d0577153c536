#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

namespace routing {

// How far a plain request to a service got: its name resolved, a connection made, the TLS certificate
// accepted, an HTTP answer (any status) read. Nothing is sent but a GET of the address, without a login.
struct ServiceProbe {
    enum class Stage { Dns, Connect, Tls, Http, Answered };
    Stage reached = Stage::Dns; // the first stage that failed, or Answered
    QString error;              // what failed, in libcurl's words
    int status = 0;
    QDateTime certificateExpiry; // the server certificate's end of validity (https, once accepted)
    qint64 elapsedMs = 0;

    bool answered() const { return reached == Stage::Answered; }
};

// Probes the address with the [net] settings' authorities and proxy, giving up after timeoutMs. Runs aside
// from the user-interface thread (the window keeps painting).
ServiceProbe probeService(const QUrl& url, int timeoutMs = 10000);

} // namespace routing
