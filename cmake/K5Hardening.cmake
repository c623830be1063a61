# The hardening flags a distribution builds its libraries with, for every
# target of the kit. Each is checked first, so another CPU or compiler that
# lacks one still builds without it. K5_HARDENING lists what was applied, for
# the test that reads the built and installed files.
include(CheckCCompilerFlag)
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)
include(CheckPIESupported)

set(K5_HARDENING)

# k5_hardening_compile(NAME FLAG): FLAG for C and C++, if both compilers take it.
function(k5_hardening_compile name flag)
    check_c_compiler_flag(${flag} K5_C_HAS_${name})
    check_cxx_compiler_flag(${flag} K5_CXX_HAS_${name})
    if(K5_C_HAS_${name} AND K5_CXX_HAS_${name})
        add_compile_options(${flag})
        set(K5_HARDENING ${K5_HARDENING} ${name} PARENT_SCOPE)
    endif()
endfunction()

# k5_hardening_link(NAME FLAG...): the linker options, if the linker takes them all.
function(k5_hardening_link name)
    string(REPLACE ";" "," options "${ARGN}")
    check_linker_flag(CXX "LINKER:${options}" K5_LINKER_HAS_${name})
    if(K5_LINKER_HAS_${name})
        add_link_options("LINKER:${options}")
        set(K5_HARDENING ${K5_HARDENING} ${name} PARENT_SCOPE)
    endif()
endfunction()

k5_hardening_compile(stack-protector -fstack-protector-strong)
k5_hardening_compile(stack-clash -fstack-clash-protection)
# Accepted only where the CPU has the instructions (x86 and x86-64).
k5_hardening_compile(cf-protection -fcf-protection)
k5_hardening_link(relro -z relro -z now)
k5_hardening_link(noexecstack -z noexecstack)

check_pie_supported(LANGUAGES C CXX)
if(CMAKE_C_LINK_PIE_SUPPORTED AND CMAKE_CXX_LINK_PIE_SUPPORTED)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    list(APPEND K5_HARDENING pie)
endif()

# _FORTIFY_SOURCE only where the build optimises, since glibc's checks need
# the optimiser (and warn without it), and not under the sanitizers, whose
# interceptors expect the plain functions. A toolchain that defines it itself
# (some distributions' compilers do) keeps its own level.
set(CMAKE_REQUIRED_FLAGS -O2)
check_cxx_source_compiles("
#ifdef _FORTIFY_SOURCE
#error the compiler sets it already
#endif
int main() { return 0; }" K5_FORTIFY_NOT_PREDEFINED)
unset(CMAKE_REQUIRED_FLAGS)
string(TOUPPER "${CMAKE_BUILD_TYPE}" K5_BUILD_TYPE)
if(K5_BUILD_TYPE MATCHES "^(RELEASE|RELWITHDEBINFO|MINSIZEREL)$" AND NOT K5_SANITIZE AND NOT K5_BUILD_FUZZERS)
    if(K5_FORTIFY_NOT_PREDEFINED)
        add_compile_definitions(_FORTIFY_SOURCE=2)
    endif()
    list(APPEND K5_HARDENING fortify)
endif()
message(STATUS "Hardening: ${K5_HARDENING}")
