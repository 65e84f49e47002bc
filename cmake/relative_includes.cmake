# Fails when a source or header under FOLDER includes a file by a relative path ("../x.h"):
# such an include would reach past the include folders that hold the layering
# (cmake/layering.cmake). Run by the build before the library of FOLDER is compiled.
file(GLOB_RECURSE sources "${FOLDER}/*.h" "${FOLDER}/*.cpp" "${FOLDER}/*.inc")
set(found "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\.[/\\\\]")
  foreach(line IN LISTS lines)
    string(APPEND found "${source}: relative include: ${line}\n")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "${found}Include a header of src/ as \"folder/header.h\", never through \"..\".")
endif()
