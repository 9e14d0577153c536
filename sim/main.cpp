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
#include "visilog.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>

using namespace routing::sim;

namespace {

struct Options {
    std::string scenario;
    std::string log;
    int port = 0;
    bool help = false;
};

const char* const usage = "usage: routing-sim --scenario FILE [--port N] [--log FILE]\n"
                          "  Serves the outside services on 127.0.0.1 as the scenario file says (port 0 or none: a\n"
                          "  free port, printed once listening); --log records every request as JSON lines.";

bool parseArguments(int argc, char** argv, Options& options, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h") {
            options.help = true;
            return true;
        }
        if (name != "--scenario" && name != "--port" && name != "--log") {
            error = "unknown argument: " + name;
            return false;
        }
        if (i + 1 >= argc) {
            error = name + " needs a value";
            return false;
        }
        const std::string value = argv[++i];
        if (name == "--scenario") {
            options.scenario = value;
        } else if (name == "--log") {
            options.log = value;
        } else {
            const auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), options.port);
            if (status != std::errc() || end != value.data() + value.size() || options.port < 0 ||
                options.port > 65535) {
                error = "--port must be a number from 0 to 65535";
                return false;
            }
        }
    }
    if (options.scenario.empty()) {
        error = "--scenario is required";
        return false;
    }
    return true;
}

} // namespace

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

    Scenario scenario;
    try {
        scenario = Scenario::load(options.scenario);
    } catch (const ScenarioError& e) {
        std::cerr << "routing-sim: scenario: " << e.what() << '\n';
        return 1;
    }
    RequestLog log;
    if (!options.log.empty() && !log.open(options.log)) {
        std::cerr << "routing-sim: cannot write the log " << options.log << '\n';
        return 1;
    }

    // Every thread inherits this mask, so the stop signals reach only sigwait() below. A client that
    // goes away mid-answer must not kill the server.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    SimServer server(log);
    addGenericEndpoints(server);
    addConscadService(server, scenario);
    addVisilogService(server, scenario);
    addMonitoringTokenServices(server, scenario);
    addMonitoringTripServices(server, scenario);

    const int port = server.bind(options.port);
    if (port <= 0) {
        std::cerr << "routing-sim: cannot listen on 127.0.0.1:" << options.port
                  << " (is another server using that port?)\n";
        return 1;
    }
    std::atomic<bool> served{false};
    std::atomic<bool> ended{false};
    std::thread serving([&] {
        served = server.run();
        ended = true;
        kill(getpid(), SIGTERM); // wakes sigwait() when serving ends on its own
    });
    // Announce only once connections are being accepted, and make sure stop() has something to stop.
    while (!server.isRunning() && !ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!ended)
        std::cout << "routing-sim listening on 127.0.0.1:" << port << std::endl;

    int signal = 0;
    sigwait(&stopSignals, &signal);
    const bool failed = ended && !served;
    server.stop();
    serving.join();
    return failed ? 1 : 0;
}
