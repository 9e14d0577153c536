/*
 * Builds the version texts from two macros, with versionLine reusing versionLabel.
 */
#include "version/version.h"

#include "routing_version_info.h"

namespace routing {

const char* projectVersion()
{
    return ROUTING_VERSION;
}

const char* buildCommit()
{
    return ROUTING_COMMIT;
}

std::string versionLabel()
{
    // The std::string comes first because two C strings cannot be added.
    return std::string(projectVersion()) + " (commit " + buildCommit() + ")";
}

std::string versionLine(const std::string& program)
{
    return program + " " + versionLabel();
}

} // namespace routing
