// routing-sim: the outside services of the routing module (electronic-document manager, and later the
// route planner and the monitoring APIs) on 127.0.0.1, answering as a scenario file says and recording
// every request. Exit status: 0 after SIGTERM or SIGINT, 1 when it cannot serve, 2 for bad usage.

#include "conscad.h"
#include "generic_endpoints.h"
#include "monitoring_tokens.h"
#include "monitoring_trips.h"
#include "request_log.h"
#include "scenario.h"
#include "sim_server.h"
#include "version/version.h"
#include "visilog.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <set>
#include <string>
#include <thread>

using namespace routing::sim;

namespace {

struct Options {
    std::string scenario;
    std::string log;
    int port = 0;
    std::string tlsCert;
    std::string tlsKey;
    // Optional, unlike port, so that checkOptions() can tell --tls-port 0 from no --tls-port and
    // refuse it without a certificate.
    std::optional<int> tlsPort;
    bool help = false;
    bool version = false;
};

const char* const usage =
    "usage: routing-sim --scenario FILE [--port N] [--log FILE] [--tls-cert FILE --tls-key FILE [--tls-port N]]\n"
    "       routing-sim --version | --help\n"
    "  Serves the outside services on 127.0.0.1 as the scenario file says (port 0 or none: a\n"
    "  free port, printed once listening); --log records every request as JSON lines. With a\n"
    "  certificate and its key (PEM) it serves the same over https too, on --tls-port (the same\n"
    "  way, printed on a second line).";

// parseArguments() lets only these names through to setOption(), whose last branch takes whatever
// is left as --tls-key: a new name here needs its own branch there.
const std::set<std::string> valueOptions = {"--scenario", "--port", "--log", "--tls-cert", "--tls-key", "--tls-port"};

bool parsePort(const std::string& value, int& port)
{
    // The whole text must be a number: 80a stops before the a and fails, 99999999999 overflows
    // int, and -1 parses but falls outside the range.
    const auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), port);
    return status == std::errc() && end == value.data() + value.size() && port >= 0 && port <= 65535;
}

bool setOption(Options& options, const std::string& name, const std::string& value, std::string& error)
{
    if (name == "--port" || name == "--tls-port") {
        int port = 0;
        if (!parsePort(value, port)) {
            error = name + " must be a number from 0 to 65535";
            return false;
        }
        if (name == "--port")
            options.port = port;
        else
            options.tlsPort = port;
    } else if (name == "--scenario") {
        options.scenario = value;
    } else if (name == "--log") {
        options.log = value;
    } else if (name == "--tls-cert") {
        options.tlsCert = value;
    } else {
        options.tlsKey = value;
    }
    return true;
}

// The first rule broken gives the message. error must arrive empty, since the result is read from
// it.
bool checkOptions(const Options& options, std::string& error)
{
    if (options.scenario.empty())
        error = "--scenario is required";
    else if (options.tlsCert.empty() != options.tlsKey.empty())
        error = "--tls-cert and --tls-key go together";
    else if (options.tlsPort && options.tlsCert.empty())
        error = "--tls-port needs --tls-cert and --tls-key";
    return error.empty();
}

bool parseArguments(int argc, char** argv, Options& options, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // Help and version return at once, before checkOptions(), so they work without --scenario;
        // arguments after them are not looked at.
        if (name == "--help" || name == "-h") {
            options.help = true;
            return true;
        }
        if (name == "--version") {
            options.version = true;
            return true;
        }
        if (!valueOptions.count(name)) {
            error = "unknown argument: " + name;
            return false;
        }
        if (i + 1 >= argc) {
            error = name + " needs a value";
            return false;
        }
        // ++i takes the next argument as the value whatever it looks like, so --log --port makes
        // --port the log's name. A repeated option keeps its last value.
        if (!setOption(options, name, argv[++i], error))
            return false;
    }
    return checkOptions(options, error);
}

// Looking at the certificate is enough, since checkOptions() has made sure that the key comes with
// it.
std::optional<SimServer::TlsFiles> tlsFilesOf(const Options& options)
{
    if (options.tlsCert.empty())
        return std::nullopt;
    return SimServer::TlsFiles{options.tlsCert, options.tlsKey};
}

// The ports the options ask for, bound; false (said on stderr) when one cannot be had.
bool bindPorts(SimServer& server, const Options& options, int& port, int& tlsPort)
{
    port = server.bind(options.port);
    if (port <= 0) {
        std::cerr << "routing-sim: cannot listen on 127.0.0.1:" << options.port
                  << " (is another server using that port?)\n";
        return false;
    }
    // tlsPort keeps the caller's -1 here, and serve() then prints no https line.
    if (options.tlsCert.empty())
        return true;
    tlsPort = server.bindTls(options.tlsPort.value_or(0));
    if (tlsPort <= 0) {
        std::cerr << "routing-sim: cannot listen for https on 127.0.0.1:" << options.tlsPort.value_or(0)
                  << " (is another server using that port?)\n";
        return false;
    }
    return true;
}

// Runs before the ports are bound, so that no request meets a server with some of its routes
// missing. The conscad and token handlers keep references into scenario, which must therefore
// outlive the serving.
void addServices(SimServer& server, const Scenario& scenario)
{
    addGenericEndpoints(server);
    addConscadService(server, scenario);
    addVisilogService(server, scenario);
    addMonitoringTokenServices(server, scenario);
    addMonitoringTripServices(server, scenario);
}

// Every thread inherits this mask, so the stop signals reach only sigwait(). A client that goes away
// mid-answer must not kill the server.
sigset_t blockStopSignals()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return stopSignals;
}

// Serves until a stop signal; the exit status.
int serve(SimServer& server, int port, int tlsPort, const sigset_t& stopSignals)
{
    std::atomic<bool> served{false};
    std::atomic<bool> ended{false};
    std::thread serving([&] {
        // served is written before ended, so whoever sees ended true also reads the final result
        // of run().
        served = server.run();
        ended = true;
        kill(getpid(), SIGTERM); // wakes sigwait() when serving ends on its own
    });
    // Announce only once connections are being accepted, and make sure stop() has something to stop.
    while (!server.isRunning() && !ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!ended) {
        std::cout << "routing-sim listening on 127.0.0.1:" << port << '\n';
        if (tlsPort > 0)
            std::cout << "routing-sim listening for https on 127.0.0.1:" << tlsPort << '\n';
        std::cout.flush();
    }

    // A signal sent before this point is not lost: being blocked, it stays pending and sigwait()
    // takes it at once. This covers a run() that ends early.
    int signal = 0;
    sigwait(&stopSignals, &signal);
    // Read before stop(), because stopping makes run() return and sets ended too. After a SIGTERM
    // from outside, ended is still false and the status is 0; if run() returned false on its own,
    // ended is true, served is false and the status is 1.
    const bool failed = ended && !served;
    server.stop();
    // join() waits for run() to return, so it has to follow stop().
    serving.join();
    return failed ? 1 : 0;
}

} // namespace

// Goes from arguments through scenario, log, certificate and ports to serving; a step that fails
// prints its reason and ends the program. scenario is declared ahead of server and so is destroyed
// after it, as handlers refer to it.
int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!parseArguments(argc, argv, options, error)) {
        std::cerr << "routing-sim: " << error << '\n' << usage << '\n';
        return 2;
    }
    if (options.help) {
        std::cout << usage << '\n';
        return 0;
    }
    if (options.version) {
        std::cout << routing::versionLine("routing-sim") << '\n';
        return 0;
    }

    Scenario scenario;
    try {
        scenario = Scenario::load(options.scenario);
    } catch (const ScenarioError& e) {
        std::cerr << "routing-sim: scenario: " << e.what() << '\n';
        return 1;
    }
    RequestLog log;
    // Without --log the log stays unopened and the program goes on.
    if (!options.log.empty() && !log.open(options.log)) {
        std::cerr << "routing-sim: cannot write the log " << options.log << '\n';
        return 1;
    }

    // The mask is set before the server exists and before serve() starts its thread, because a
    // thread already running would keep its old mask and the signal could end the process there.
    const sigset_t stopSignals = blockStopSignals();
    SimServer server(log, tlsFilesOf(options));
    if (!server.tlsLoaded()) {
        std::cerr << "routing-sim: cannot serve https with the certificate " << options.tlsCert << " and the key "
                  << options.tlsKey << '\n';
        return 1;
    }
    addServices(server, scenario);
    int port = -1;
    int tlsPort = -1;
    if (!bindPorts(server, options, port, tlsPort))
        return 1;
    return serve(server, port, tlsPort, stopSignals);
}
