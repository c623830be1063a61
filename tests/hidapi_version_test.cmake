# The configuration's hidapi decision (cmake/K5Hidapi.cmake) on versions this
# machine cannot install: which additions each selects, that each selection
# compiles to exactly those functions, and that the others stop configuring.
#   cmake -DSOURCE_DIR=<kit> -DWORK_DIR=<dir> -DCC=<c compiler> -DC_STANDARD=<flag>
#         -DNM=<nm> -DHIDAPI_INCLUDE_DIRS=<dir>[|<dir>...] -P hidapi_version_test.cmake
# With -DVERSION=<v> it only runs the decision on <v>, for a child cmake
# whose stop is the outcome under test.
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/cmake/K5Hidapi.cmake)

if(DEFINED VERSION)
    k5_hidapi_additions("${VERSION}" functions definitions)
    message("selected: ${functions}")
    return()
endif()

set(failures 0)
macro(fail)
    message(SEND_ERROR ${ARGN})
    math(EXPR failures "${failures} + 1")
endmacro()

set(windows hid_winapi_get_container_id hid_winapi_set_write_timeout hid_winapi_descriptor_reconstruct_pp_data)
set(accepted_versions 0.13.0 0.13.1 0.14.0 0.14.9 0.15.0 1.0.0)
set(expected_0.13.0 hid_get_report_descriptor hid_send_output_report ${windows})
set(expected_0.13.1 ${expected_0.13.0})
set(expected_0.14.0 hid_send_output_report ${windows})
set(expected_0.14.9 ${expected_0.14.0})
set(expected_0.15.0 ${windows})
set(expected_1.0.0 ${windows})

string(REPLACE "|" ";" include_dirs "${HIDAPI_INCLUDE_DIRS}")
list(TRANSFORM include_dirs PREPEND -I)
file(MAKE_DIRECTORY ${WORK_DIR})

foreach(version IN LISTS accepted_versions)
    k5_hidapi_additions(${version} functions definitions)
    if(NOT functions STREQUAL "${expected_${version}}")
        fail("hidapi ${version}: selected ${functions}, expected ${expected_${version}}")
    endif()
    # Only 0.13's device object may be read.
    list(FIND definitions K5_HIDAPI_0_13_DEVICE_OBJECT found)
    set(reads_object FALSE)
    if(found GREATER -1)
        set(reads_object TRUE)
    endif()
    set(may_read FALSE)
    if(version VERSION_LESS 0.14)
        set(may_read TRUE)
    endif()
    if(NOT reads_object STREQUAL may_read)
        fail("hidapi ${version}: definitions ${definitions}; reading the device object should be ${may_read}")
    endif()

    # The additions built with this selection define exactly the selected
    # functions, so none can meet hidapi's own in the link.
    list(TRANSFORM definitions PREPEND -D)
    set(object ${WORK_DIR}/additions-${version}.o)
    execute_process(COMMAND ${CC} ${C_STANDARD} -Wall -Wextra -Werror -fvisibility=hidden ${definitions} ${include_dirs}
                            -c ${SOURCE_DIR}/src/K5/hidapi_additions.c -o ${object}
                    RESULT_VARIABLE compiled ERROR_VARIABLE compiler_errors)
    if(NOT compiled EQUAL 0)
        fail("hidapi ${version}: the additions do not compile:\n${compiler_errors}")
        continue()
    endif()
    execute_process(COMMAND ${NM} --defined-only --extern-only --format=just-symbols ${object}
                    OUTPUT_VARIABLE symbols)
    string(REGEX REPLACE "\n$" "" symbols "${symbols}")
    string(REPLACE "\n" ";" symbols "${symbols}")
    list(SORT symbols)
    set(wanted ${functions})
    list(SORT wanted)
    if(NOT symbols STREQUAL "${wanted}")
        fail("hidapi ${version}: the additions define ${symbols}, expected ${wanted}")
    endif()
endforeach()

# Versions the additions were not made for stop the configuration, saying why.
set(refused_versions 0.12.0 0.9.0 0.13 "" 0.14.0-rc1 HID_API_VERSION_MAJOR.HID_API_VERSION_MINOR.HID_API_VERSION_PATCH)
set(reason_0.12.0 "older than 0.13.0")
set(reason_0.9.0 "older than 0.13.0")
foreach(version IN LISTS refused_versions)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} "-DVERSION=${version}"
                            -P ${CMAKE_CURRENT_LIST_FILE}
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(REGEX REPLACE "[ \n]+" " " err "${err}")
    set(reason "${reason_${version}}")
    if(reason STREQUAL "")
        set(reason "is no MAJOR.MINOR.PATCH")
    endif()
    if(result EQUAL 0)
        fail("hidapi \"${version}\" was accepted: ${err}")
    elseif(NOT err MATCHES "${reason}")
        fail("hidapi \"${version}\" stopped without saying \"${reason}\":\n${err}")
    endif()
endforeach()

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} hidapi version checks failed")
endif()
message("hidapi versions: every selection and refusal as expected")
