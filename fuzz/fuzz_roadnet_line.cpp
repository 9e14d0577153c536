/*
 * Reads each input line as a Roadnet stop, then converts its order and route to whole numbers.
 */
#include "fuzz_input.h"
#include "route_return/core/planner_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return parseEveryLine(data, size, [](const QString& line) {
        const auto stop = routing::route_return::readRoadnetStop(line);
        (void)stop.order.wholeNumber();
        (void)stop.route.wholeNumber();
    });
}
