/*
 * Sends one GET to a service with libcurl and tells how far it got. probeService reads the
 * settings on the calling thread, has probe do the transfer through runAside and logs the outcome.
 * The body callback breaks the transfer off, so probe counts a write error with a known status as
 * an answer; other failures go to stageOf, which maps curl's code to a stage.
 */
#include "net/service_probe.h"

#include "net/http_transport.h"
#include "shell/core/logging.h"
#include "shell/core/run_aside.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <curl/curl.h>
#include <memory>

namespace routing {

namespace {

// The answer's status and headers are all the probe wants: its body is not read.
size_t stopAtBody(char*, size_t, size_t, void*)
{
    // Taking fewer bytes than offered makes curl stop with CURLE_WRITE_ERROR, which probe expects.
    return 0;
}

ServiceProbe::Stage stageOf(CURLcode code, curl_off_t connectTime)
{
    if (isTlsFailure(code))
        return ServiceProbe::Stage::Tls;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return ServiceProbe::Stage::Dns;
    case CURLE_COULDNT_CONNECT:
        return ServiceProbe::Stage::Connect;
    case CURLE_OPERATION_TIMEDOUT:
        // The code alone does not say where the time ran out, so the connect time decides: above 0
        // the connection stood and the wait was for something after it, at 0 it was not made.
        return connectTime > 0 ? ServiceProbe::Stage::Http : ServiceProbe::Stage::Connect;
    default:
        return ServiceProbe::Stage::Http;
    }
}

// "Expire date:Dec  8 10:00:00 2027 GMT" among the leaf certificate's lines.
QDateTime certificateExpiry(CURL* curl)
{
    curl_certinfo* info = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CERTINFO, &info) != CURLE_OK || !info || info->num_of_certs < 1)
        return {};
    for (curl_slist* line = info->certinfo[0]; line; line = line->next) {
        const QByteArray text(line->data);
        if (!text.startsWith("Expire date:"))
            continue;
        // 12 is the length of "Expire date:". simplified turns "Dec  8" into "Dec 8" to fit the
        // format's single spaces, and the C locale reads English month names on any system.
        QString date = QString::fromLatin1(text.mid(12)).simplified();
        date.remove(QStringLiteral(" GMT"));
        QDateTime expiry = QLocale::c().toDateTime(date, QStringLiteral("MMM d HH:mm:ss yyyy"));
        // The parsed time counts as local; this keeps its digits and marks them as UTC, without
        // converting.
        expiry.setTimeSpec(Qt::UTC);
        return expiry;
    }
    return {};
}

ServiceProbe probe(const QByteArray& url, const NetSettings& settings, int timeoutMs)
{
    ServiceProbe result;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    char error[CURL_ERROR_SIZE] = {};
    const QByteArray caFile = QFile::encodeName(settings.caFile);
    const QByteArray proxy = settings.proxy.toUtf8();
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.constData());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    // Without this libcurl may use signals for timeouts, which does not suit a thread other than
    // the main one.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, long(timeoutMs));
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    // Has to be set before the transfer, or certificateExpiry finds no certificate lines.
    curl_easy_setopt(curl.get(), CURLOPT_CERTINFO, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, stopAtBody);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl.get(), CURLOPT_CAINFO, caFile.constData());
    if (!proxy.isEmpty())
        curl_easy_setopt(curl.get(), CURLOPT_PROXY, proxy.constData());
    QElapsedTimer clock;
    clock.start();
    const CURLcode code = curl_easy_perform(curl.get());
    result.elapsedMs = clock.elapsed();
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    curl_off_t connectTime = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_CONNECT_TIME_T, &connectTime);
    result.status = int(status);
    result.certificateExpiry = certificateExpiry(curl.get());
    if (status > 0 && (code == CURLE_OK || code == CURLE_WRITE_ERROR)) {
        result.reached = ServiceProbe::Stage::Answered;
    } else {
        result.reached = stageOf(code, connectTime);
        result.error = QString::fromUtf8(*error ? error : curl_easy_strerror(code));
    }
    return result;
}

} // namespace

ServiceProbe probeService(const QUrl& url, int timeoutMs)
{
    initCurl();
    const NetSettings settings = NetSettings::fromSettings();
    ServiceProbe result;
    // The lambda writes to a local by reference and result is read right after, so runAside must
    // not return before it has ended.
    runAside([&] { result = probe(url.toEncoded(), settings, timeoutMs); });
    qCInfo(lcNet,
           "probe of %s:%d - %s in %lld ms",
           qUtf8Printable(url.host()),
           portOf(url),
           result.answered() ? qPrintable(QString::number(result.status)) : "no answer",
           result.elapsedMs);
    return result;
}

} // namespace routing
