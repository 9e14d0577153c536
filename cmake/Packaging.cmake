# Install rules and the Debian package (scripts/package): the three programs, the plug-in in lib/routing/
# (routing-host finds it there relative to its own path), the database scripts, man pages made from the
# programs' --help, and examples of the settings and of the systemd units for unattended runs.
include(GNUInstallDirs)

set(ROUTING_PACKAGE_NAME routing-module)
set(ROUTING_EXAMPLES_DIR ${CMAKE_INSTALL_DATADIR}/doc/routing/examples)
set(ROUTING_PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${ROUTING_PACKAGE_NAME})

install(TARGETS routing routing-host routing-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS routingmodule LIBRARY DESTINATION lib/routing)
install(FILES db/host_schema.sql db/module_schema.sql db/demo_data.sql db/generate.sql
        DESTINATION ${CMAKE_INSTALL_DATADIR}/routing/db)
install(FILES packaging/routing.ini packaging/routing.env DESTINATION ${ROUTING_EXAMPLES_DIR})
file(GLOB ROUTING_UNITS ${PROJECT_SOURCE_DIR}/packaging/systemd/*.service ${PROJECT_SOURCE_DIR}/packaging/systemd/*.timer)
install(FILES ${ROUTING_UNITS} DESTINATION ${ROUTING_EXAMPLES_DIR}/systemd)
install(DIRECTORY db/demo_returns DESTINATION ${ROUTING_EXAMPLES_DIR})
install(FILES packaging/copyright DESTINATION ${ROUTING_PACKAGE_DOC_DIR})

# Debian's packages (this one is native) carry their change log and man pages compressed, reproducibly (no name, no time).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(ROUTING_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${ROUTING_CHANGELOG}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
    COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${ROUTING_CHANGELOG}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
    VERBATIM)
add_custom_target(routing_changelog ALL DEPENDS ${ROUTING_CHANGELOG})
install(FILES ${ROUTING_CHANGELOG} DESTINATION ${ROUTING_PACKAGE_DOC_DIR})

# Man pages from each program's --help and --version (help2man), without a display, dated as the change log's
# last entry so that the same sources give the same pages.
find_program(HELP2MAN_PROGRAM help2man)
if(HELP2MAN_PROGRAM)
    file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog ROUTING_CHANGELOG_DATE REGEX "^ -- " LIMIT_COUNT 1)
    string(REGEX REPLACE "^ -- .*>  " "" ROUTING_CHANGELOG_DATE "${ROUTING_CHANGELOG_DATE}")
    execute_process(COMMAND date -d "${ROUTING_CHANGELOG_DATE}" +%s
                    OUTPUT_VARIABLE ROUTING_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(ROUTING_MAN_PAGES)
    foreach(program routing routing-host routing-sim)
        if(program STREQUAL "routing")
            set(summary "the routing integration module's operations on the command line")
        elseif(program STREQUAL "routing-host")
            set(summary "opens the routing integration screen as the ERP does")
        else()
            set(summary "a simulator of the routing integration module's outside services")
        endif()
        set(page ${PROJECT_BINARY_DIR}/man/${program}.1.gz)
        add_custom_command(OUTPUT ${page}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
            COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
                    SOURCE_DATE_EPOCH=${ROUTING_SOURCE_DATE_EPOCH} ${HELP2MAN_PROGRAM} --no-info --no-discard-stderr
                    --locale=C.UTF-8 --name=${summary} --output=${PROJECT_BINARY_DIR}/man/${program}.1
                    $<TARGET_FILE:${program}>
            COMMAND ${GZIP_PROGRAM} -9nf ${PROJECT_BINARY_DIR}/man/${program}.1
            DEPENDS ${program}
            VERBATIM)
        list(APPEND ROUTING_MAN_PAGES ${page})
    endforeach()
    add_custom_target(routing_man_pages ALL DEPENDS ${ROUTING_MAN_PAGES})
    install(FILES ${ROUTING_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(WARNING "help2man not found: no man pages (scripts/setup installs it)")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ROUTING_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Routing integration team <routing@erp.example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "routing integration module of the ERP")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The screen and command line with which a company's logistics staff hand\n"
    "closed sales orders to an outside route planner, bring the planned routes\n"
    "back as load manifests, pass orders, vehicles and trips to trip-monitoring\n"
    "services and check clients' state tax registrations before dispatch. Holds\n"
    "the plug-in the ERP loads, routing-host, the routing command line,\n"
    "routing-sim and the database scripts.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded by name, so dpkg-shlibdeps cannot see them: the database driver and the platforms (offscreen too).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-psql, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, postgresql-client")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
