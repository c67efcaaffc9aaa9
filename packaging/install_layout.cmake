# Run by `cmake --install` (and so by cpack): the parts of the installed
# layout that depend on the prefix chosen at install time. Expects
# TARNVEL_DATA_DIR and TARNVEL_PACKAGING_DIR.
#
#   <prefix>/lib/tarnvel/      the programs, tarnvel.dat, quorbel.ini and
#                              automation.ini (tarnvel finds them beside
#                              its real path)
#   <prefix>/bin/tarnvel       -> ../lib/tarnvel/tarnvel
#   <prefix>/sbin/quorbeld     -> ../lib/tarnvel/quorbeld
#   <prefix>/lib/systemd/{user,system}/quorbeld.{socket,service}
#
# With the prefix /usr, as a package has it, quorbel.ini and automation.ini
# are configuration the operator may change and an upgrade must keep: they
# lie in /etc/tarnvel/ and lib/tarnvel/ links to them; the system units go
# to /lib/systemd/system, where Debian 12 keeps them.
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(root "$ENV{DESTDIR}")
set(lib "${root}${prefix}/lib/tarnvel")

if(prefix STREQUAL "/usr")
  set(system_units "${root}/lib/systemd/system")
  # file(INSTALL) puts DESTDIR in front by itself.
  file(INSTALL "${TARNVEL_DATA_DIR}/quorbel.ini" "${TARNVEL_PACKAGING_DIR}/automation.ini"
       DESTINATION "/etc/tarnvel" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  foreach(name quorbel.ini automation.ini)
    message(STATUS "Installing: ${lib}/${name} -> /etc/tarnvel/${name}")
    file(CREATE_LINK "/etc/tarnvel/${name}" "${lib}/${name}" SYMBOLIC)
  endforeach()
else()
  set(system_units "${root}${prefix}/lib/systemd/system")
  file(INSTALL "${TARNVEL_DATA_DIR}/quorbel.ini" "${TARNVEL_PACKAGING_DIR}/automation.ini"
       DESTINATION "${prefix}/lib/tarnvel" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

foreach(link bin/tarnvel sbin/quorbeld)
  get_filename_component(dir "${root}${prefix}/${link}" DIRECTORY)
  get_filename_component(name "${link}" NAME)
  file(MAKE_DIRECTORY "${dir}")
  message(STATUS "Installing: ${root}${prefix}/${link} -> ../lib/tarnvel/${name}")
  file(CREATE_LINK "../lib/tarnvel/${name}" "${root}${prefix}/${link}" SYMBOLIC)
endforeach()

# The units name the installed server by its full path.
set(QUORBELD "${prefix}/lib/tarnvel/quorbeld")
foreach(kind user system)
  if(kind STREQUAL "user")
    set(dir "${root}${prefix}/lib/systemd/user")
  else()
    set(dir "${system_units}")
  endif()
  foreach(unit quorbeld.socket quorbeld.service)
    message(STATUS "Installing: ${dir}/${unit}")
    configure_file("${TARNVEL_DATA_DIR}/systemd/${kind}/${unit}" "${dir}/${unit}" @ONLY)
    file(CHMOD "${dir}/${unit}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endforeach()
endforeach()
