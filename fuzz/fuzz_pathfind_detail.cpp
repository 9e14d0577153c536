/*
 * Feeds each input line to the PathFind detail reader in both monitoring modes; the inner catch
 * lets the second mode run even when the first refuses the line.
 */
#include "fuzz_input.h"
#include "route_return/core/planner_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return parseEveryLine(data, size, [](const QString& line) {
        for (bool monitoring : {false, true}) {
            try {
                const auto detail = routing::route_return::pathfind::readDetail(line, monitoring);
                (void)detail.order.wholeNumber();
                (void)detail.loadingOrder();
            } catch (const routing::Error&) {
            }
        }
    });
}
