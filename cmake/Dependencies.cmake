find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
                  libavformat libavcodec libavfilter libavutil libswscale libswresample)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebpdemux libwebp)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(XML REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)
pkg_check_modules(SOX REQUIRED IMPORTED_TARGET sox)
pkg_check_modules(SOUNDTOUCH REQUIRED IMPORTED_TARGET soundtouch)
pkg_check_modules(WEBRTC_AUDIO REQUIRED IMPORTED_TARGET webrtc-audio-processing)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLEW REQUIRED IMPORTED_TARGET glew)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)

find_library(YUV_LIBRARY yuv REQUIRED)

# Only the build's tools link libdlib. The library uses its headers, which call BLAS and LAPACK.
find_library(DLIB_LIBRARY dlib REQUIRED)
find_path(DLIB_INCLUDE_DIR dlib/image_processing.h REQUIRED)
pkg_check_modules(LAPACK REQUIRED IMPORTED_TARGET lapack blas)
find_file(DLIB_FACE_MODEL shape_predictor_68_face_landmarks.dat PATH_SUFFIXES share/dlib REQUIRED)
# For the sources that include dlib, in every kind of build: it is too slow to use otherwise.
set(TAVREL_DLIB_OPTIONS -O2 -g0 -fno-sanitize=all)
