# llama.cpp with ggml and its multimodal library (mtmd), as scripts/vd.sh
# installs them into VD_LLAMA_DIR: static, CPU only, built with the plain
# compiler and linked uninstrumented into the checked build too. When the
# folder is set this offers `vd_llama`, one interface target with all three,
# and VD_LLAMA_TOOLS_DIR; when it isn't, nothing is defined.
set(VD_LLAMA_DIR "" CACHE PATH "Installed llama.cpp (static libraries, headers and its CMake packages)")
if(VD_LLAMA_DIR)
  if(NOT EXISTS "${VD_LLAMA_DIR}/lib/cmake/llama/llama-config.cmake" OR NOT EXISTS "${VD_LLAMA_DIR}/lib/libmtmd.a"
     OR NOT EXISTS "${VD_LLAMA_DIR}/lib/libvendor-hash.a")
    message(FATAL_ERROR "VD_LLAMA_DIR must point at an installed llama.cpp build (run scripts/vd.sh build)")
  endif()
  # The packages' own cached paths would outlive a change of folder.
  unset(llama_LIBRARY CACHE)
  set(llama_DIR "${VD_LLAMA_DIR}/lib/cmake/llama" CACHE PATH "" FORCE)
  set(ggml_DIR "${VD_LLAMA_DIR}/lib/cmake/ggml" CACHE PATH "" FORCE)
  find_package(llama CONFIG REQUIRED)

  add_library(vd_mtmd STATIC IMPORTED)
  set_target_properties(vd_mtmd PROPERTIES
    IMPORTED_LOCATION "${VD_LLAMA_DIR}/lib/libmtmd.a"
    IMPORTED_LINK_INTERFACE_LANGUAGES CXX
    INTERFACE_INCLUDE_DIRECTORIES "${VD_LLAMA_DIR}/include"
    INTERFACE_LINK_LIBRARIES "llama;vd_llama_hash")
  # The hash the multimodal helpers name pictures by (scripts/vd.sh copies it).
  add_library(vd_llama_hash STATIC IMPORTED)
  set_target_properties(vd_llama_hash PROPERTIES
    IMPORTED_LOCATION "${VD_LLAMA_DIR}/lib/libvendor-hash.a"
    IMPORTED_LINK_INTERFACE_LANGUAGES CXX)

  add_library(vd_llama INTERFACE)
  target_link_libraries(vd_llama INTERFACE vd_mtmd llama ggml::ggml Threads::Threads ${CMAKE_DL_LIBS} m)
  # Its headers are others' code: no warnings from them.
  target_include_directories(vd_llama SYSTEM INTERFACE "${VD_LLAMA_DIR}/include")
  # llama.cpp's own command-line tools (llama-completion, llama-bench,
  # llama-tokenize, llama-mtmd-cli), for tests that compare against them.
  set(VD_LLAMA_TOOLS_DIR "${VD_LLAMA_DIR}/bin")
  message(STATUS "llama.cpp from ${VD_LLAMA_DIR} (llama ${LLAMA_VERSION})")
endif()
