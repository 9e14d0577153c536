# Writes the build's version header from the project's version and the commit the tree is at. Run at every
# build; the header is rewritten only when its text changes, so only the one file that includes it is compiled
# again. A tree that is not a git checkout of its own (a source archive, even unpacked inside another checkout)
# says "unknown", unless the commit is given (-DROUTING_COMMIT=...).
set(commit "${COMMIT}")
if(commit STREQUAL "")
    execute_process(
        COMMAND git -C "${SOURCE_DIR}" rev-parse --show-toplevel
        OUTPUT_VARIABLE toplevel
        RESULT_VARIABLE status
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    file(REAL_PATH "${SOURCE_DIR}" source)
    if(status EQUAL 0 AND NOT toplevel STREQUAL "")
        file(REAL_PATH "${toplevel}" toplevel)
    endif()
    if(status EQUAL 0 AND toplevel STREQUAL source)
        execute_process(
            COMMAND git -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12 --exclude=*
            OUTPUT_VARIABLE commit
            OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
endif()
if(commit STREQUAL "")
    set(commit "unknown")
endif()
set(text "#pragma once\n#define ROUTING_VERSION \"${VERSION}\"\n#define ROUTING_COMMIT \"${commit}\"\n")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
    file(WRITE "${OUTPUT}" "${text}")
endif()
