# Install rules, desktop integration and the Debian package.
include(GNUInstallDirs)

set(QUELTAN_APP_ID org.queltan.Queltan)

add_executable(queltan_make_icons packaging/make_icons.cpp)
target_link_libraries(queltan_make_icons PRIVATE Qt6::Gui)

set(icon_dir ${CMAKE_BINARY_DIR}/icons)
set(icon_sizes 16 32 48 64)
set(icon_files)
foreach(size IN LISTS icon_sizes)
    list(APPEND icon_files ${icon_dir}/${size}x${size}.png)
endforeach()
add_custom_command(
    OUTPUT ${icon_files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}
    COMMAND queltan_make_icons ${CMAKE_SOURCE_DIR}/resources/queltan.xpm ${icon_dir}
    DEPENDS queltan_make_icons ${CMAKE_SOURCE_DIR}/resources/queltan.xpm
    COMMENT "Making the installed icons")
add_custom_target(queltan_icons ALL DEPENDS ${icon_files})

install(TARGETS queltan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/${QUELTAN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${QUELTAN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS icon_sizes)
    install(FILES ${icon_dir}/${size}x${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${QUELTAN_APP_ID}.png)
endforeach()

set(CPACK_PACKAGE_NAME queltan)
set(CPACK_PACKAGE_VENDOR "The Queltan developers")
set(CPACK_PACKAGE_CONTACT "The Queltan developers <developers@queltan.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Bit-pattern editor for a 32 KB ROM image")
set(CPACK_PACKAGE_INSTALL_DIRECTORY queltan)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON) # Depends computed from the libraries the program links
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Pages through result.rom 32 bytes at a time, each byte a row of eight check boxes in\n four 8 x 8 blocks, to flip bits with the mouse and save the image in place.")
include(CPack)
