# Collects the sources of one layer below <root>: every .cpp under DIRS, then the files
# (or glob patterns) of SOURCES that exist, minus those of EXCLUDE. Paths are relative to <root>.
# The extra files are globbed with CONFIGURE_DEPENDS, so one that appears later is picked up.
function(tavrin_collect_sources result root)
  cmake_parse_arguments(L "" "" "DIRS;SOURCES;EXCLUDE" ${ARGN})
  set(sources)
  foreach(dir ${L_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${root}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(pattern ${L_SOURCES})
    file(GLOB found CONFIGURE_DEPENDS ${root}/${pattern})
    list(APPEND sources ${found})
  endforeach()
  foreach(pattern ${L_EXCLUDE})
    file(GLOB found CONFIGURE_DEPENDS ${root}/${pattern})
    if(found)
      list(REMOVE_ITEM sources ${found})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES sources)
  set(${result} ${sources} PARENT_SCOPE)
endfunction()

# tavrin_layer(<target> DIRS <dirs under src> [SOURCES <files under src>] [EXCLUDE <files under src>]
#              LINKS <targets>)
# Builds one layer library from every source below the given directories, with the extra
# files of SOURCES and without those of EXCLUDE (a file that a lower layer compiles although
# it stands in a higher layer's directory).
function(tavrin_layer target)
  cmake_parse_arguments(L "" "" "DIRS;SOURCES;EXCLUDE;LINKS" ${ARGN})
  tavrin_collect_sources(sources ${PROJECT_SOURCE_DIR}/src
    DIRS ${L_DIRS} SOURCES ${L_SOURCES} EXCLUDE ${L_EXCLUDE})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${L_LINKS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${L_LINKS})
  endif()
endfunction()

# tavrin_test_layer(<label> DIRS <dirs under tests> [SOURCES <files under tests>]
#                   [EXCLUDE <files under tests>] LINKS <targets>)
# Builds one test program of a layer; its tests carry the layer's label.
function(tavrin_test_layer label)
  cmake_parse_arguments(L "" "" "DIRS;SOURCES;EXCLUDE;LINKS" ${ARGN})
  tavrin_collect_sources(sources ${PROJECT_SOURCE_DIR}/tests
    DIRS ${L_DIRS} SOURCES ${L_SOURCES} EXCLUDE ${L_EXCLUDE})
  if(NOT sources)
    return()
  endif()
  add_executable(test_${label} ${sources})
  target_link_libraries(test_${label} PRIVATE ${L_LINKS} GTest::gtest GTest::gtest_main)
  target_include_directories(test_${label} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(test_${label} PRIVATE
    TAVRIN_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    TAVRIN_BINARY="$<TARGET_FILE:tavrin>")
  add_dependencies(test_${label} tavrin)
  gtest_discover_tests(test_${label}
    PROPERTIES LABELS ${label}
    DISCOVERY_TIMEOUT 60)
endfunction()
