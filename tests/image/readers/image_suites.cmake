# Unpacks the test pictures of libpng (contrib/pngsuite and testpngs),
# libjpeg-turbo (testimages) and giflib (pic) from the Debian source packages
# in VANTOR_SRC_CACHE into the build tree, once. Sets VT_PNG_SUITE_DIR,
# VT_JPEG_SUITE_DIR and VT_GIF_SUITE_DIR (a folder that may be missing when
# its package was not fetched; the tests then skip).
set(_suites ${CMAKE_BINARY_DIR}/image-suites)

function(_vt_unpack_suite glob pattern stamp)
  if(EXISTS ${_suites}/${stamp})
    return()
  endif()
  file(GLOB _archives "${VANTOR_SRC_CACHE}/${glob}")
  if(NOT _archives)
    return()
  endif()
  list(GET _archives 0 _archive)
  file(ARCHIVE_EXTRACT INPUT ${_archive} DESTINATION ${_suites} PATTERNS ${pattern})
  file(WRITE ${_suites}/${stamp} "${_archive}\n")
endfunction()

_vt_unpack_suite("libpng1.6_*.orig.tar.*" "*/contrib/pngsuite/*;*/contrib/testpngs/*" png.stamp)
_vt_unpack_suite("libjpeg-turbo_*.orig.tar.*" "*/testimages/*" jpeg.stamp)
_vt_unpack_suite("giflib_*.orig.tar.*" "*/pic/*;*/tests/*.gif" gif.stamp)

file(GLOB _png "${_suites}/libpng-*")
file(GLOB _jpeg "${_suites}/libjpeg-turbo-*")
file(GLOB _gif "${_suites}/giflib-*")
set(VT_PNG_SUITE_DIR "${_png}")
set(VT_JPEG_SUITE_DIR "${_jpeg}/testimages")
set(VT_GIF_SUITE_DIR "${_gif}")
