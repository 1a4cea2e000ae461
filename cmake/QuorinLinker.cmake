# LLVM's linker where it is installed (scripts/packages.txt installs it): a sanitized test program
# links in about a third of the time GNU ld takes, and the builds link some eighty programs.
# Clang takes the linker of its own release, which link-time optimisation needs.
option(QUORIN_USE_LLD "Link with ld.lld when it is installed" ON)
if(QUORIN_USE_LLD)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    string(REGEX MATCH "^[0-9]+" _clang_major "${CMAKE_CXX_COMPILER_VERSION}")
    find_program(QUORIN_LLD NAMES ld.lld-${_clang_major} ld.lld)
    if(QUORIN_LLD)
      add_link_options(--ld-path=${QUORIN_LLD})
    endif()
  else()
    find_program(QUORIN_LLD ld.lld)
    if(QUORIN_LLD)
      add_link_options(-fuse-ld=lld)
    endif()
  endif()
endif()

# The flavour users run keeps only the code and libraries it calls: each function and datum in a
# section of its own lets the linker drop what nothing reaches, and a library none of the rest
# calls is not loaded at all. Unused, they still cost every process their mapped and relocated
# pages: the scan's benchmark program halved its code and left nine libraries (Qt Network and D-Bus
# with their Kerberos and systemd chains among them) unloaded, about 3 MB less at its resident peak
# over 100,000 files. The sanitized flavours only run the tests, which gain nothing from it.
if(QUORIN_SANITIZE STREQUAL "")
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(-Wl,--gc-sections -Wl,--as-needed)
endif()
