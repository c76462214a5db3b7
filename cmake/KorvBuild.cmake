include(GenerateExportHeader)

# A call whose result says it failed is never dropped unseen: such calls are [[nodiscard]].
set(KORV_WARNINGS -Wall -Wextra -Wno-unused-parameter -Werror=unused-result)

if(KORV_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# The fuzz build instruments every library for coverage and both sanitizers; only the fuzz targets
# link libFuzzer itself. Clang links the sanitizer runtimes into executables, not into shared
# libraries, so those leave the sanitizer symbols to the program.
if(KORV_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "KORV_FUZZ needs clang (scripts/fuzz configures it)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# korv_add_library(<target> NAMESPACE <ns> SOURCES ... [PUBLIC_LINKS ...] [PRIVATE_LINKS ...] [STATIC])
#
# A library folder holds include/<ns>/ (public headers), src/ and tests/. The export header is generated
# as <ns>/<target>_export.h with the macro <TARGET>_EXPORT.
function(korv_add_library target)
    cmake_parse_arguments(ARG "STATIC" "NAMESPACE" "SOURCES;PUBLIC_LINKS;PRIVATE_LINKS" ${ARGN})
    if(ARG_STATIC)
        add_library(${target} STATIC ${ARG_SOURCES})
    else()
        add_library(${target} SHARED ${ARG_SOURCES})
        # A missing link must show when the library is built, not when a program loads it.
        if(NOT KORV_FUZZ)
            target_link_options(${target} PRIVATE -Wl,--no-undefined)
        endif()
    endif()
    string(TOLOWER ${target} lower)
    string(TOUPPER ${target} upper)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
    generate_export_header(${target}
        BASE_NAME ${upper}
        EXPORT_FILE_NAME ${generated}/${ARG_NAMESPACE}/${lower}_export.h)
    if(ARG_STATIC)
        target_compile_definitions(${target} PUBLIC ${upper}_STATIC_DEFINE)
    endif()
    target_include_directories(${target}
        PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include ${generated}
        PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_compile_options(${target} PRIVATE ${KORV_WARNINGS})
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
endfunction()

# korv_add_test(<target> SOURCES ... LINKS ...)
#
# One GoogleTest executable per library. Tests are discovered when ctest runs, so a test binary that
# crashes at start shows as a failing test instead of breaking the build. Widgets run on the offscreen
# platform; the shared test main creates the QApplication.
function(korv_add_test target)
    if(NOT KORV_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_compile_options(${target} PRIVATE ${KORV_WARNINGS})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE ${ARG_LINKS} KorvTestMain GTest::gtest GTest::gmock)
    target_compile_definitions(${target} PRIVATE KORV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
        KORV_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/testdata")
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C;ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1"
                   TIMEOUT 600)
endfunction()

# korv_add_test_support(<target> [SOURCES ...] [LINKS ...])
#
# A library's test doubles that other libraries' tests use, in its testsupport/ folder: headers under
# testsupport/include/, sources (if any) under testsupport/src/. Only tests link it, so it exists only
# when the tests are built; without sources it is an interface target.
function(korv_add_test_support target)
    if(NOT KORV_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    if(ARG_SOURCES)
        add_library(${target} STATIC ${ARG_SOURCES})
        target_compile_options(${target} PRIVATE ${KORV_WARNINGS})
        set(scope PUBLIC)
    else()
        add_library(${target} INTERFACE)
        set(scope INTERFACE)
    endif()
    target_include_directories(${target} ${scope} ${CMAKE_CURRENT_SOURCE_DIR}/testsupport/include)
    target_link_libraries(${target} ${scope} ${ARG_LINKS})
endfunction()

# korv_add_bench(<target> SOURCES ... LINKS ...)
function(korv_add_bench target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_compile_options(${target} PRIVATE ${KORV_WARNINGS})
    target_link_libraries(${target} PRIVATE ${ARG_LINKS} benchmark::benchmark benchmark::benchmark_main)
    set_property(GLOBAL APPEND PROPERTY KORV_BENCHMARKS ${target})
endfunction()
