#pragma once

#include <string>

namespace routing {

// The project's version, "1.0.0".
const char* projectVersion();
// The commit the build was made from (12 hex digits, "-dirty" when the tree had changes), or "unknown".
const char* buildCommit();
// The version and commit as one text, "1.0.0 (commit 0123456789ab)": what the journal keeps of a run.
std::string versionLabel();
// What --version prints for a program: "routing 1.0.0 (commit 0123456789ab)".
std::string versionLine(const std::string& program);

} // namespace routing
