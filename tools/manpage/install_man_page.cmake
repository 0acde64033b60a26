# Run by the install: installs a man page made at build time, with the placeholder replaced by
# the path of the guide under the prefix of this install. The directories may be relative to
# the prefix.
function(wobbel_install_man_page page man_dir guide placeholder)
  cmake_path(ABSOLUTE_PATH guide BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}")
  cmake_path(ABSOLUTE_PATH man_dir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}")
  file(READ "${page}" text)
  string(REPLACE "${placeholder}" "${guide}" text "${text}")
  # One filled copy per destination: installs to different places may run at once.
  string(MD5 destination "$ENV{DESTDIR}${man_dir}")
  cmake_path(GET page PARENT_PATH dir)
  cmake_path(GET page FILENAME name)
  set(filled "${dir}/installed-${destination}")
  file(WRITE "${filled}/${name}" "${text}")
  file(INSTALL "${filled}/${name}" DESTINATION "${man_dir}")
  file(REMOVE_RECURSE "${filled}")
  # file(INSTALL) lists the page for install_manifest.txt in this function's scope only.
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()
