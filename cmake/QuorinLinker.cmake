# LLVM's linker where it is installed (scripts/packages.txt installs it): a sanitized test program
# links in about a third of the time GNU ld takes, and the builds link some eighty programs.
option(QUORIN_USE_LLD "Link with ld.lld when it is installed" ON)
if(QUORIN_USE_LLD)
  find_program(QUORIN_LLD ld.lld)
  if(QUORIN_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
