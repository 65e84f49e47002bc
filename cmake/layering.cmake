# The layering of src/ held by the build. Every library sees a header of src/ as
# "folder/header.h" only through the include folder of the library that owns it, and gets
# that folder only by linking that library. A source that includes a header of a library its
# row in doc/architecture.md does not let it use (src/sim including link/, images including
# operations/) fails to compile: "No such file or directory". An include by a relative path
# ("../operations/workbench.h"), which would get past the include folders, fails the build too.

# Gives `target` the include folder that shows src/<folder> and nothing else, and hands it on
# to whatever links `target`.
function(torvu_expose_folder target folder)
  set(root "${PROJECT_BINARY_DIR}/include/${folder}")
  file(MAKE_DIRECTORY "${root}")
  if(NOT EXISTS "${root}/${folder}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${folder}" "${root}/${folder}" SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC "${root}")
  torvu_forbid_relative_includes(${target} "${PROJECT_SOURCE_DIR}/src/${folder}")
endfunction()

# Makes the build of `target` fail when a file under `folder` includes a relative path.
function(torvu_forbid_relative_includes target folder)
  add_custom_target(${target}_relative_includes
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${folder} -P ${PROJECT_SOURCE_DIR}/cmake/relative_includes.cmake
    COMMENT "Checking the includes of ${folder}"
    VERBATIM)
  add_dependencies(${target} ${target}_relative_includes)
endfunction()

# A probe of the rule against relative includes: a library of its own whose one source
# includes `header` of src/ through "..", by a path that finds it. Its test expects the build
# to fail on that include.
function(torvu_relative_include_probe probe header)
  set(name layering_probe_${probe})
  set(folder "${PROJECT_BINARY_DIR}/layering/${probe}")
  file(RELATIVE_PATH path "${folder}" "${PROJECT_SOURCE_DIR}/src/${header}")
  file(CONFIGURE OUTPUT "${folder}/probe.cpp" CONTENT "#include \"${path}\"\n")
  add_library(${name} OBJECT EXCLUDE_FROM_ALL "${folder}/probe.cpp")
  torvu_forbid_relative_includes(${name} "${folder}")
  add_test(NAME layering.${probe}
           COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target ${name})
  set_tests_properties(layering.${probe} PROPERTIES RESOURCE_LOCK build_folder
                       PASS_REGULAR_EXPRESSION "relative[ \n]+include")
endfunction()

# A probe of the layering: a source of `library` that includes `header`. It is built only by
# its test (tests/layering), which expects it to compile when `expect` is "allowed" and to
# fail on the missing header when it is "forbidden".
function(torvu_layering_probe probe library header expect)
  set(name layering_probe_${probe})
  set(source "${PROJECT_BINARY_DIR}/layering/${name}.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "#include \"${header}\"\n")
  add_library(${name} OBJECT EXCLUDE_FROM_ALL "${source}")
  target_link_libraries(${name} PRIVATE ${library})
  add_test(NAME layering.${probe}
           COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target ${name})
  # Two builds in one folder at once would trip over each other's logs.
  set_tests_properties(layering.${probe} PROPERTIES RESOURCE_LOCK build_folder)
  if(expect STREQUAL "forbidden")
    string(REPLACE "." "\\." pattern "${header}: No such file")
    set_tests_properties(layering.${probe} PROPERTIES PASS_REGULAR_EXPRESSION "${pattern}")
  endif()
endfunction()
