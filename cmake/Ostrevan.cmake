# Shared compile settings for every target of the project.
add_library(ostrevan_settings INTERFACE)
target_compile_features(ostrevan_settings INTERFACE cxx_std_20)
target_compile_definitions(ostrevan_settings INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_KEYWORDS)
target_compile_options(ostrevan_settings INTERFACE -Wall -Wextra)
if(OSTREVAN_WERROR)
    target_compile_options(ostrevan_settings INTERFACE -Werror)
endif()

# Every target of the tree, Qt's generated sources included, is instrumented alike, so an object
# crossing from one library into another is checked on both sides; the flags reach the link lines
# too. Undefined behaviour ends the program at its first report instead of printing and running on.
if(OSTREVAN_SANITIZE)
    string(APPEND CMAKE_CXX_FLAGS " -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer")
    # Every test, and every program a test starts, stops at the first report of either
    # sanitizer and fails; memory still held at exit is a report too.
    set(OSTREVAN_SANITIZER_ENVIRONMENT
        "ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:check_initialization_order=1:strict_init_order=1"
        "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endif()

# ostrevan_add_test(name [GUI] [STORES] [SCREEN WxH] DEPENDS lib... [SOURCES extra...])
# Adds a QtTest executable built from <name>.cpp in the current folder; GUI tests run offscreen,
# on one screen of W x H pixels at 96 dots per inch when SCREEN is given (Qt's own 800 x 600
# otherwise).
# STORES runs it a second time as <name>_pg with its data on the database server named by
# OSTREVAN_TEST_PG in the caller's environment (tests/support/teststore.h chooses the store).
function(ostrevan_add_test name)
    cmake_parse_arguments(T "GUI;STORES" "SCREEN" "DEPENDS;SOURCES" ${ARGN})
    add_executable(${name} ${name}.cpp ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ostrevan_settings Qt6::Test ${T_DEPENDS})
    add_test(NAME ${name} COMMAND ${name})
    # Each test has a user profile of its own: the program keeps its bad-file marker there,
    # and tests running side by side must not see each other's.
    set(environment ${OSTREVAN_SANITIZER_ENVIRONMENT} XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/${name}-profile)
    if(T_GUI AND T_SCREEN)
        string(REPLACE "x" ";" size "${T_SCREEN}")
        list(GET size 0 width)
        list(GET size 1 height)
        set(screen ${CMAKE_CURRENT_BINARY_DIR}/${name}-screen.json)
        file(WRITE ${screen} "{\"screens\": [{\"name\": \"Screen\", \"x\": 0, \"y\": 0, "
             "\"width\": ${width}, \"height\": ${height}, \"logicalDpi\": 96, "
             "\"logicalBaseDpi\": 96, \"dpr\": 1}]}\n")
        list(APPEND environment QT_QPA_PLATFORM=offscreen:configfile=${screen})
    elseif(T_GUI)
        list(APPEND environment QT_QPA_PLATFORM=offscreen)
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
    if(T_STORES)
        target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
        add_test(NAME ${name}_pg COMMAND ${name})
        list(TRANSFORM environment REPLACE "-profile$" "-pg-profile")
        list(APPEND environment OSTREVAN_TEST_STORE=postgres)
        set_tests_properties(${name}_pg PROPERTIES ENVIRONMENT "${environment}")
    endif()
endfunction()
