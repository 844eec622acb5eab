# Writes the rendered PNG icons into a C++ fragment that app/appicon.cpp
# includes, so that the window carries its icon wherever it is started from.
# Run as: cmake -DOUTPUT=<file> -DSIZES="16;32;..." -DPNGS="<png>;<png>;..." -P embedicons.cmake
set(text "// Generated from the application icon at build time; do not edit.\n")
set(entries "")
foreach(size png IN ZIP_LISTS SIZES PNGS)
  file(READ "${png}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
  string(APPEND text "const unsigned char iconpng${size}[] = {\n${bytes}\n};\n")
  string(APPEND entries "    {${size}, iconpng${size}, sizeof iconpng${size}},\n")
endforeach()
string(APPEND text "const embeddedicon embeddedicons[] = {\n${entries}};\n")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
