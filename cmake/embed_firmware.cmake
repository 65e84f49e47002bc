# Turns the board firmware image into a C++ source with one constant array: the three version
# characters followed by the image bytes, in stored order.
#   cmake -DINPUT=image.bin -DTAG=10c -DOUTPUT=out.cpp -P embed_firmware.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
if(NOT size EQUAL 12288)
  message(FATAL_ERROR "${INPUT}: a board firmware image is 12288 bytes, this one is ${size}")
endif()
string(LENGTH "${TAG}" tagLength)
if(NOT tagLength EQUAL 3)
  message(FATAL_ERROR "the firmware version tag is three characters: ${TAG}")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
get_filename_component(inputName "${INPUT}" NAME)
string(SUBSTRING "${TAG}" 0 1 t0)
string(SUBSTRING "${TAG}" 1 1 t1)
string(SUBSTRING "${TAG}" 2 1 t2)
file(WRITE "${OUTPUT}.tmp"
"// Generated from data/${inputName} at build time; do not edit.\n"
"#include \"link/firmware_image.h\"\n\n"
"namespace torvu {\n\n"
"// The version tag, then the image right after it.\n"
"const uint8_t kFirmwareData[3 + kFirmwareImageSize] = {\n"
"'${t0}','${t1}','${t2}',\n"
"${bytes}};\n\n"
"}  // namespace torvu\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
