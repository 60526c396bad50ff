# Every source file below a folder.
function(tavrel_sources result folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/*.cc" "${folder}/*.h")
  set(${result} ${sources} PARENT_SCOPE)
endfunction()

# Makes src/<name> the static library tavrel_<name>. A layer links only the layers below it, and so
# do its tests: a call that goes upward does not link.
function(tavrel_add_layer name)
  tavrel_sources(sources "${PROJECT_SOURCE_DIR}/src/${name}")
  add_library(tavrel_${name} STATIC ${sources})
  target_include_directories(tavrel_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src"
                                                   "${PROJECT_SOURCE_DIR}/include")
  target_link_libraries(tavrel_${name} PUBLIC Threads::Threads ${ARGN})
endfunction()
