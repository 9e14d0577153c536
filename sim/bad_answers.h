#pragma once

#include <chrono>
#include <cstdint>
#include <httplib.h>
#include <string>

namespace routing::sim {

// Answers that try a client's defences: JSON nested deeper than a recursive parser's stack, bodies larger than
// the client's memory, bodies that trickle in. The services' failures and the generic endpoints share them.

enum class Nesting { Arrays, Objects };

// {"success":true,"data":X} where X is depth arrays deep ([[...]]) or depth objects deep ({"a":{"a":1}}).
std::string deepSuccess(std::size_t depth, Nesting nesting);

// The size of {"success":true,"data":""}, the smallest answer streamSuccess() makes.
inline constexpr std::uint64_t smallestStreamedSuccess = 26;
// {"success":true,"data":"xxx..."} of exactly bytes bytes, made piece by piece as the client takes it; with
// announced cleared it goes in chunks without a Content-Length, so the client learns its size only by reading.
void streamSuccess(httplib::Response& response, std::uint64_t bytes, bool announced = true);

// The body leaves one byte every interval; it stops when the client goes away or the server stops.
void drip(httplib::Response& response,
          const std::string& body,
          const std::string& contentType,
          std::chrono::milliseconds interval);

} // namespace routing::sim
