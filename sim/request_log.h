#pragma once

#include <fstream>
#include <httplib.h>
#include <mutex>
#include <string>

namespace routing::sim {

// One JSON object per line for every request answered, written and flushed before the answer goes out,
// so a test that has its answer can already read the line:
// {"method","path","query":[[name,value],...],"headers":{...},"authUser","status"}; status 0: dropped.
// Neither the Authorization header nor a password is ever written; authUser is the Basic user name.
// The body ("body", as text) only when asked for: some services carry their passwords there.
class RequestLog {
public:
    // Appends to the file; false when it cannot be opened.
    bool open(const std::string& path);
    void write(const httplib::Request& request, int status, bool withBody = false);

private:
    std::mutex m_mutex;
    std::ofstream m_file;
};

} // namespace routing::sim
