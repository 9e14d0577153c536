/*
 * Builds answers that are costly for a client to read: very deep JSON, very long strings and
 * bodies sent byte by byte. The deep answer is made whole in memory, while the other two hand
 * httplib a content provider, which runs after the request handler has returned and makes or picks
 * the bytes for the offset it is asked for. Nothing is kept between calls but what the providers
 * capture by value.
 */
#include "bad_answers.h"

#include "sim_server.h"

#include <algorithm>
#include <string_view>

namespace routing::sim {

namespace {

constexpr std::string_view successHead = R"({"success":true,"data":)";
constexpr std::string_view stringHead = R"({"success":true,"data":")";
constexpr std::string_view stringTail = R"("})";
// Big enough to keep the socket busy, small enough that a 400 MB answer costs no memory.
constexpr std::size_t pieceSize = 64 * 1024;

std::string repeated(std::string_view text, std::size_t times)
{
    std::string result;
    result.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        result += text;
    return result;
}

// The bytes [offset, offset + count) of the streamed answer of that total size.
std::string streamedPiece(std::uint64_t offset, std::size_t count, std::uint64_t total)
{
    std::string piece(count, 'x');
    for (std::uint64_t at = offset; at < std::min<std::uint64_t>(offset + count, stringHead.size()); ++at)
        piece[at - offset] = stringHead[at];
    // Offsets count from the start of the whole answer, so a piece may hold the head, the tail,
    // both or neither: with total 30 the tail starts at 28, and of bytes 24 to 29 the first four
    // are 'x'. The total must be at least 26, or the tail would overwrite the head.
    const std::uint64_t tailStart = total - stringTail.size();
    for (std::uint64_t at = std::max(offset, tailStart); at < offset + count; ++at)
        piece[at - offset] = stringTail[at - tailStart];
    return piece;
}

} // namespace

// Repetition instead of recursion lets depth reach millions without using stack here; the
// innermost object holds a 1 because a member must have a value, while an array may be empty.
std::string deepSuccess(std::size_t depth, Nesting nesting)
{
    const bool arrays = nesting == Nesting::Arrays;
    return std::string(successHead) + repeated(arrays ? "[" : R"({"a":)", depth) + (arrays ? "" : "1") +
           repeated(arrays ? "]" : "}", depth) + "}";
}

void streamSuccess(httplib::Response& response, std::uint64_t bytes, bool announced)
{
    if (!announced) {
        response.set_chunked_content_provider(
            "application/json; charset=utf-8", [bytes](std::size_t offset, httplib::DataSink& sink) {
                // Testing for the end first keeps bytes - offset from wrapping; done() is what
                // ends a chunked body.
                if (offset >= bytes) {
                    sink.done();
                    return true;
                }
                const std::string piece =
                    streamedPiece(offset, std::min<std::uint64_t>(pieceSize, bytes - offset), bytes);
                return sink.write(piece.data(), piece.size());
            });
        return;
    }
    response.set_content_provider(bytes,
                                  "application/json; charset=utf-8",
                                  [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      const std::string piece =
                                          streamedPiece(offset, std::min(length, pieceSize), bytes);
                                      return sink.write(piece.data(), piece.size());
                                  });
}

void drip(httplib::Response& response,
          const std::string& body,
          const std::string& contentType,
          std::chrono::milliseconds interval)
{
    response.set_content_provider(
        body.size(), contentType, [body, interval](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            // A failed write is a client that went away: no reason to go on.
            return SimServer::wait(interval) && sink.write(body.data() + offset, 1);
        });
}

} // namespace routing::sim
