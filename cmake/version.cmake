# Writes the build's version header from the project's version and the commit the tree is at. Run at every
# build; the header is rewritten only when its text changes, so only the one file that includes it is compiled
# again. A tree without git (a source archive) says "unknown".
execute_process(
    COMMAND git -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12 --exclude=*
    OUTPUT_VARIABLE commit
    RESULT_VARIABLE status
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT status EQUAL 0 OR commit STREQUAL "")
    set(commit "unknown")
endif()
set(text "#pragma once\n#define ROUTING_VERSION \"${VERSION}\"\n#define ROUTING_COMMIT \"${commit}\"\n")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
    file(WRITE "${OUTPUT}" "${text}")
endif()
