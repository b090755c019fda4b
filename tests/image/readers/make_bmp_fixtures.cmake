# Bitmap files written by ImageMagick from its built-in "rose:" picture, each
# with ImageMagick's own decode of it as RGBA bytes beside it, and list.txt.
# Usage: cmake -DCONVERT=<convert> -DOUT=<folder> -P make_bmp_fixtures.cmake
file(MAKE_DIRECTORY ${OUT})
set(odd "-crop 69x45+0+0 +repage")
set(plain "-compress None")
# name | format | options
set(cases
  "v3_24|BMP3|-type TrueColor ${plain}"
  "v5_24_odd|BMP|${odd} -type TrueColor ${plain}"
  "v5_32_alpha|BMP|-alpha set -channel A -fx i/w +channel ${plain}"
  "v3_8|BMP3|-colors 200 -type Palette ${plain}"
  "v5_8|BMP|-colors 200 -type Palette ${plain}"
  "v3_8_grey|BMP3|-colorspace Gray -type Grayscale ${plain}"
  "v3_4_odd|BMP3|${odd} -colors 16 -type Palette ${plain}"
  "v5_4|BMP|-colors 16 -type Palette ${plain}"
  "v3_1_odd|BMP3|${odd} -monochrome ${plain}"
  "v4_1|BMP|-monochrome ${plain}"
  "rle8|BMP3|-colors 200 -type Palette -compress RLE"
)
set(names "")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 name)
  list(GET parts 1 format)
  list(GET parts 2 options)
  separate_arguments(options UNIX_COMMAND "${options}")
  execute_process(COMMAND ${CONVERT} rose: ${options} ${format}:${OUT}/${name}.bmp RESULT_VARIABLE r1)
  execute_process(COMMAND ${CONVERT} ${OUT}/${name}.bmp -depth 8 RGBA:${OUT}/${name}.rgba RESULT_VARIABLE r2)
  if(NOT r1 EQUAL 0 OR NOT r2 EQUAL 0)
    message(FATAL_ERROR "ImageMagick could not write ${name}")
  endif()
  string(APPEND names "${name}\n")
endforeach()
file(WRITE ${OUT}/list.txt "${names}")
