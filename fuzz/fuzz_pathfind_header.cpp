/*
 * Fuzzes the PathFind header reader, which gets only the lines that isHeader has accepted first.
 */
#include "fuzz_input.h"
#include "route_return/core/planner_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return parseEveryLine(data, size, [](const QString& line) {
        if (routing::route_return::pathfind::isHeader(line))
            (void)routing::route_return::pathfind::readHeader(line);
    });
}
