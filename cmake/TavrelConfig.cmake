# Defines Tavrel::tavrel. A host that links it also gets the cJSON API.
if(TARGET Tavrel::tavrel)
  return()
endif()

include(CMakeFindDependencyMacro)
find_dependency(PkgConfig)
pkg_check_modules(TAVREL_CJSON QUIET IMPORTED_TARGET libcjson)
if(NOT TAVREL_CJSON_FOUND)
  set(Tavrel_FOUND FALSE)
  set(Tavrel_NOT_FOUND_MESSAGE "Tavrel needs libcjson, which pkg-config does not find.")
  return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/TavrelTargets.cmake")
target_link_libraries(Tavrel::tavrel INTERFACE PkgConfig::TAVREL_CJSON)
