/*
 * Tries each line in both monitoring modes and takes the polyline value only where isPolyline
 * accepts the line in that mode.
 */
#include "fuzz_input.h"
#include "route_return/core/planner_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return parseEveryLine(data, size, [](const QString& line) {
        for (bool monitoring : {false, true}) {
            if (routing::route_return::pathfind::isPolyline(line, monitoring))
                (void)routing::route_return::pathfind::polylineValue(line);
        }
    });
}
