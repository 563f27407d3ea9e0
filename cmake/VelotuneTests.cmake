# velotune_add_test(<name> SOURCES <files...> [LIBS <targets...>]
#                   [GUI] [X11] [DBUS] [TIMEOUT <s>] [LABELS <labels...>])
#
# GUI tests get the resource set and run on the offscreen platform unless X11
# is given, in which case they use the display the test command provides
# (Xvfb, with a tray host). DBUS tests run on a private session bus of their
# own (dbus-run-session).
function(velotune_add_test name)
    cmake_parse_arguments(T "GUI;X11;DBUS" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE velotune_flags Qt5::Test ${T_LIBS})
    if(T_GUI OR T_X11)
        target_link_libraries(${name} PRIVATE velotune_gui velotune_resources)
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    if(T_DBUS)
        add_test(NAME ${name} COMMAND dbus-run-session -- $<TARGET_FILE:${name}>
            WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    else()
        add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    # Portable runs: programs and plug-ins the tests start keep their logs and
    # download folders in the test's working folders, never in the user's.
    set(env "VELOTUNE_BIN_DIR=${CMAKE_BINARY_DIR}/bin" "VELOTUNE_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
        "VELOTUNE_PORTABLE=1")
    if(NOT T_X11)
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    # Only DBUS tests get a session bus (their own). The others must not
    # register the player on the developer's desktop bus, nor start one for
    # the test display; without a bus the program runs as it always has.
    if(NOT T_DBUS)
        list(APPEND env "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/velotune-tests-use-no-session-bus")
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
    if(T_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
endfunction()
