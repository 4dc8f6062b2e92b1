# The hardening that the distributions build their programs with, on by default: a
# position-independent executable, relocations read-only after start-up and every symbol bound
# at start-up (-z relro -z now), the checked variants of the C library's buffer functions
# (_FORTIFY_SOURCE), the stack protector, and, where the compiler has them, stack clash and
# control-flow protection. Every target that links kestrune_core gets it. A Debug build
# (unoptimised: _FORTIFY_SOURCE needs optimisation) gets only the position-independent
# executable, and the Windows build (no ELF; its linker's defaults give address
# randomisation) none of it.
option(KESTRUNE_HARDENING "Build with the distributions' usual hardening (PIE, RELRO, _FORTIFY_SOURCE, stack protector)" ON)

add_library(kestrune_hardening INTERFACE)
if(KESTRUNE_HARDENING AND NOT WIN32)
  include(CheckCXXCompilerFlag)
  include(CheckCXXSourceCompiles)
  include(CheckLinkerFlag)
  include(CheckPIESupported)
  check_pie_supported()
  set_target_properties(kestrune_hardening PROPERTIES INTERFACE_POSITION_INDEPENDENT_CODE ON)

  # Level 3 checks sizes known only at run time as well; it needs the compiler's
  # __builtin_dynamic_object_size (a C library without it takes the level as 2).
  check_cxx_source_compiles("int main() { char b[4]; return __builtin_dynamic_object_size(b, 0) == 4 ? 0 : 1; }"
                            KESTRUNE_HAVE_DYNAMIC_OBJECT_SIZE)
  if(KESTRUNE_HAVE_DYNAMIC_OBJECT_SIZE)
    set(kestrune_fortify_level 3)
  else()
    set(kestrune_fortify_level 2)
  endif()
  # Some compilers define _FORTIFY_SOURCE themselves: undefined first, so that it is not
  # defined twice.
  set(kestrune_hardening_flags -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=${kestrune_fortify_level}
                               -fstack-protector-strong)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "KESTRUNE_HAVE${flag}" have_flag)
    check_cxx_compiler_flag(${flag} ${have_flag})
    if(${have_flag})
      list(APPEND kestrune_hardening_flags ${flag})
    endif()
  endforeach()
  check_linker_flag(CXX "LINKER:-z,relro,-z,now" KESTRUNE_HAVE_BIND_NOW)

  set(kestrune_optimised $<NOT:$<CONFIG:Debug>>)
  target_compile_options(kestrune_hardening INTERFACE
                         "$<${kestrune_optimised}:${kestrune_hardening_flags}>")
  if(KESTRUNE_HAVE_BIND_NOW)
    target_link_options(kestrune_hardening INTERFACE "$<${kestrune_optimised}:LINKER:-z,relro,-z,now>")
  endif()
endif()
