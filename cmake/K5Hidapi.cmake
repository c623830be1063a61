# Which hidapi functions libvexlan adds to the hidapi archive it links, by
# that hidapi's version. libvexlan exports hidapi's whole interface; what the
# configured hidraw backend does not define, src/K5/hidapi_additions.c does,
# each function behind a definition of its own, so an addition never meets
# hidapi's own function of the same name in the link.

# hidapi's hidraw backend never has these: they belong to its Windows backend.
set(K5_HIDAPI_WINDOWS_ONLY
    hid_winapi_get_container_id hid_winapi_set_write_timeout hid_winapi_descriptor_reconstruct_pp_data)

# k5_hidapi_additions(<version> <functions_var> <definitions_var>)
# Sets <functions_var> to the functions hidapi <version> lacks and
# <definitions_var> to the compile definitions that select them in
# hidapi_additions.c. Stops the configuration for a version the additions
# were not made for. hid_get_report_descriptor came with hidapi 0.14.0,
# hid_send_output_report with 0.15.0. Only 0.13's device object is known: an
# addition reads it there and reopens the node by its path on 0.14.
function(k5_hidapi_additions version functions_var definitions_var)
    set(functions "")
    set(definitions "")
    if(NOT version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
        message(FATAL_ERROR "hidapi's version \"${version}\" is no MAJOR.MINOR.PATCH: "
                            "libvexlan needs hidapi 0.13.0 or later")
    elseif(version VERSION_LESS 0.13)
        message(FATAL_ERROR "hidapi ${version} is older than 0.13.0: it lacks hid_get_device_info, which "
                            "libvexlan exports, and its device object is not the one hid_get_report_descriptor "
                            "is added for. Install hidapi 0.13.0 or later")
    elseif(version VERSION_LESS 0.14)
        set(functions hid_get_report_descriptor hid_send_output_report ${K5_HIDAPI_WINDOWS_ONLY})
        set(definitions K5_HIDAPI_0_13_DEVICE_OBJECT)
    elseif(version VERSION_LESS 0.15)
        set(functions hid_send_output_report ${K5_HIDAPI_WINDOWS_ONLY})
    else()
        set(functions ${K5_HIDAPI_WINDOWS_ONLY})
    endif()
    foreach(function IN LISTS functions)
        string(TOUPPER "K5_ADD_${function}" definition)
        list(APPEND definitions ${definition})
    endforeach()
    set(${functions_var} ${functions} PARENT_SCOPE)
    set(${definitions_var} ${definitions} PARENT_SCOPE)
endfunction()

# k5_hidapi_header_version(<include_dirs> <out_var>)
# The version that hidapi.h in <include_dirs> declares, taken by compiling
# against it: the header, not a .pc file, is what the archive was built with.
# Empty when the header does not compile or declares no version.
function(k5_hidapi_header_version include_dirs out_var)
    set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
    set(copy ${CMAKE_CURRENT_BINARY_DIR}/k5_hidapi_version.a)
    try_compile(compiled SOURCE_FROM_CONTENT hidapi_version.c [=[
#include <hidapi.h>
#define K5_TEXT(x) #x
#define K5_NUMBER(x) K5_TEXT(x)
const char k5_hidapi_version[] = "K5_HIDAPI_VERSION<" K5_NUMBER(HID_API_VERSION_MAJOR) "."
    K5_NUMBER(HID_API_VERSION_MINOR) "." K5_NUMBER(HID_API_VERSION_PATCH) ">";
]=]
        CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${include_dirs}"
        COPY_FILE ${copy})
    set(version "")
    if(compiled)
        file(STRINGS ${copy} found REGEX "K5_HIDAPI_VERSION<[^>]*>")
        if(found MATCHES "K5_HIDAPI_VERSION<([^>]*)>")
            set(version ${CMAKE_MATCH_1})
        endif()
    endif()
    set(${out_var} ${version} PARENT_SCOPE)
endfunction()
