# Nothing that is installed names the prefix, so an installed copy can be moved.
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

install(TARGETS tavrel EXPORT TavrelTargets INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(DIRECTORY include/tavrel TYPE INCLUDE)
install(DIRECTORY resource DESTINATION "${CMAKE_INSTALL_LIBDIR}/tavrel")
install(FILES "${TAVREL_DATA_DIR}/face_small.dat" DESTINATION "${CMAKE_INSTALL_LIBDIR}/tavrel")

set(package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/Tavrel")
write_basic_package_version_file(TavrelConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(EXPORT TavrelTargets NAMESPACE Tavrel:: DESTINATION "${package_dir}")
install(FILES cmake/TavrelConfig.cmake "${PROJECT_BINARY_DIR}/TavrelConfigVersion.cmake"
        DESTINATION "${package_dir}")

file(RELATIVE_PATH libdir_to_includedir "${CMAKE_INSTALL_FULL_LIBDIR}"
     "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
configure_file(cmake/tavrel.pc.in tavrel.pc @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/tavrel.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
