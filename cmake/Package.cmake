# Release package and the checks that need the whole build.

# The host tests run the host program.
if(TARGET host_cli_test)
  add_dependencies(host_cli_test morvane-host)
endif()
