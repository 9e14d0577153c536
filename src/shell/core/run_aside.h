#pragma once

#include <functional>

namespace routing {

// Runs work that takes a while without the database (an fsync, hashing files): on the application's own
// thread it runs on a thread aside while timers and painting go on (no user input is taken, as during any
// wait for the database); anywhere else it simply runs. work must not touch widgets or the database.
void runAside(const std::function<void()>& work);

} // namespace routing
