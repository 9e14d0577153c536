# The private runtime folder the tests' Qt wants (owner only), so that it does not remark on a missing one.
set(ROUTING_TEST_RUNTIME_DIR ${PROJECT_BINARY_DIR}/test-runtime)
file(MAKE_DIRECTORY ${ROUTING_TEST_RUNTIME_DIR})
file(CHMOD ${ROUTING_TEST_RUNTIME_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# routing_add_test(NAME SOURCES src... LIBS lib... [GUI] [DB] [X11])
#   GUI: the test shows widgets, offscreen.
#   DB:  the test needs the private PostgreSQL cluster (scripts/db) and its template database.
#   X11: the test shows widgets under a real X server (Xvfb), for what depends on input delivery.
function(routing_add_test NAME)
    cmake_parse_arguments(T "GUI;DB;X11" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${NAME} ${T_SOURCES})
    target_link_libraries(${NAME} PRIVATE Qt6::Test ${T_LIBS})
    target_compile_definitions(${NAME} PRIVATE ROUTING_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                               ROUTING_BINARY_DIR="${PROJECT_BINARY_DIR}")
    if(T_X11)
        # Input delivered by a real X server, as a person's clicks and keys are.
        add_test(NAME ${NAME} COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${NAME}>)
    else()
        add_test(NAME ${NAME} COMMAND ${NAME})
    endif()
    set(labels unit)
    # The test's own settings, and no machine's file (a site's /etc/routing stays out of the tests).
    set(env "ROUTING_SETTINGS=${CMAKE_CURRENT_BINARY_DIR}/${NAME}.ini"
            "ROUTING_SYSTEM_SETTINGS=${CMAKE_CURRENT_BINARY_DIR}/${NAME}-machine.ini" "LC_ALL=C.UTF-8"
            "XDG_RUNTIME_DIR=${ROUTING_TEST_RUNTIME_DIR}")
    if(T_GUI)
        list(APPEND labels gui)
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    if(T_X11)
        list(APPEND labels gui x11)
        list(APPEND env "QT_QPA_PLATFORM=xcb")
    endif()
    if(T_DB)
        list(APPEND labels db)
    endif()
    set_tests_properties(${NAME} PROPERTIES LABELS "${labels}" ENVIRONMENT "${env}" TIMEOUT 600)
endfunction()

# routing_add_core_library(NAME SOURCES src... LIBS lib...): a subsystem's headless part.
function(routing_add_core_library NAME)
    cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${NAME} STATIC ${L_SOURCES})
    target_include_directories(${NAME} BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/cmake/core_guard)
    target_include_directories(${NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${NAME} PUBLIC Qt6::Core Qt6::Gui Qt6::Sql Qt6::Network ${L_LIBS})
endfunction()

# routing_add_widgets_library(NAME SOURCES src... LIBS lib...): a subsystem's windows.
function(routing_add_widgets_library NAME)
    cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${NAME} STATIC ${L_SOURCES})
    target_include_directories(${NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${NAME} PUBLIC Qt6::Widgets Qt6::PrintSupport ${L_LIBS})
endfunction()
