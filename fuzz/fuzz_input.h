#pragma once

#include "route_return/core/return_file.h"
#include "shell/core/error.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

// Runs a parser on every line of the input as a return file splits it; a parser may refuse a line
// with routing::Error, nothing else.
template <typename Parse> int parseEveryLine(const uint8_t* data, size_t size, Parse parse)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const routing::route_return::ReturnLine& line : routing::route_return::ReturnFile::splitLines(bytes)) {
        try {
            parse(line.text);
        } catch (const routing::Error&) {
        }
    }
    return 0;
}
