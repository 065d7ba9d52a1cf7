# Install rules, desktop integration and the Debian package.
include(GNUInstallDirs)

set(QUELTAN_APP_ID org.queltan.Queltan)
set(QUELTAN_MAINTAINER "The Queltan developers <developers@queltan.example.org>"
    CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"; set it to whoever builds and ships it")

add_executable(queltan_make_icons packaging/make_icons.cpp)
target_link_libraries(queltan_make_icons PRIVATE Qt6::Gui)

# Made at build time: the icons from the program's own, the manual page and changelog compressed as
# Debian wants them (gzip -n, so the package is the same on every build).
set(made_dir ${CMAKE_BINARY_DIR}/packaging)
set(icon_sizes 16 32 48 64)
set(made_files ${made_dir}/scalable.svg)
foreach(size IN LISTS icon_sizes)
    list(APPEND made_files ${made_dir}/${size}x${size}.png)
endforeach()
add_custom_command(
    OUTPUT ${made_files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${made_dir}
    COMMAND queltan_make_icons ${CMAKE_SOURCE_DIR}/resources/queltan.xpm ${made_dir}
    DEPENDS queltan_make_icons ${CMAKE_SOURCE_DIR}/resources/queltan.xpm
    COMMENT "Making the installed icons")
find_program(GZIP gzip REQUIRED)
add_custom_command(
    OUTPUT ${made_dir}/queltan.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${made_dir}
    COMMAND ${GZIP} -9n -c ${CMAKE_SOURCE_DIR}/packaging/queltan.1 > ${made_dir}/queltan.1.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/queltan.1
    COMMENT "Compressing the manual page")
add_custom_command(
    OUTPUT ${made_dir}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${made_dir}
    COMMAND bash ${CMAKE_SOURCE_DIR}/packaging/debian-changelog.sh ${CMAKE_SOURCE_DIR}/CHANGELOG.md
            ${QUELTAN_MAINTAINER} ${made_dir}/changelog.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_SOURCE_DIR}/packaging/debian-changelog.sh
    COMMENT "Making the changelog from CHANGELOG.md"
    VERBATIM)
list(APPEND made_files ${made_dir}/queltan.1.gz ${made_dir}/changelog.gz)
add_custom_target(queltan_packaging_files ALL DEPENDS ${made_files})
# Whatever builds the program (scripts/run builds only it) also makes the rest of what is installed,
# so an install after any build finds every file.
add_dependencies(queltan queltan_packaging_files)

# The folders an install makes get Debian's mode whatever the umask of whoever installs or packages:
# a umask of 0002 (a user's own group) would make them 0775, which lintian refuses in a package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS queltan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/${QUELTAN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${QUELTAN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS icon_sizes)
    install(FILES ${made_dir}/${size}x${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${QUELTAN_APP_ID}.png)
endforeach()
install(FILES ${made_dir}/scalable.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${QUELTAN_APP_ID}.svg)
install(FILES ${made_dir}/queltan.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${made_dir}/changelog.gz packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# What lintian is to accept, and why (the file says): in the package only, as a source install has
# no use for it (its own component, which only CPack installs). Debian 12's lintian has no check of
# the kind and takes an override of a tag it does not know for an error (alien-tag), so the file goes
# only into what is built on a later release.
cmake_host_system_information(RESULT QUELTAN_DEBIAN_RELEASE QUERY DISTRIB_VERSION_ID)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};queltan;Unspecified;/")
if(QUELTAN_DEBIAN_RELEASE VERSION_GREATER_EQUAL 13)
    install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME queltan
            COMPONENT debian_package EXCLUDE_FROM_ALL)
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};queltan;debian_package;/")
endif()

set(CPACK_PACKAGE_NAME queltan)
set(CPACK_PACKAGE_VENDOR "The Queltan developers")
set(CPACK_PACKAGE_CONTACT ${QUELTAN_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Bit-pattern editor for a 32 KB ROM image")
set(CPACK_PACKAGE_INSTALL_DIRECTORY queltan)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The X11 platform plugin is only recommended by Qt's GUI library, and without it nothing starts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# In a Wayland session Qt falls back to X11, with a warning, unless its Wayland plugin is there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON) # and what the libraries the program links need
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Pages through result.rom 32 bytes at a time, each byte a row of eight\ncheck boxes in four 8 x 8 blocks, to flip bits with the mouse or the\nkeyboard and save the image in place.")
include(CPack)
