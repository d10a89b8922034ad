# Dear ImGui (with its GLFW and OpenGL 3 back-ends), cpp-httplib and stb, built
# from the unpacked sources that scripts/vd.sh fetches into its cache.
if(NOT EXISTS "${VD_IMGUI_DIR}/imgui.h")
  message(FATAL_ERROR "VD_IMGUI_DIR must point at the unpacked Dear ImGui source (run scripts/vd.sh build)")
endif()
if(NOT EXISTS "${VD_HTTPLIB_DIR}/httplib.h")
  message(FATAL_ERROR "VD_HTTPLIB_DIR must point at the unpacked cpp-httplib source (run scripts/vd.sh build)")
endif()
if(NOT EXISTS "${VD_STB_DIR}/stb_image.h")
  message(FATAL_ERROR "VD_STB_DIR must point at the unpacked stb source (run scripts/vd.sh build)")
endif()
if(NOT EXISTS "${VD_MINIAUDIO_DIR}/miniaudio.h")
  message(FATAL_ERROR "VD_MINIAUDIO_DIR must point at the unpacked miniaudio source (run scripts/vd.sh build)")
endif()

add_library(vd_imgui STATIC
  ${VD_IMGUI_DIR}/imgui.cpp
  ${VD_IMGUI_DIR}/imgui_draw.cpp
  ${VD_IMGUI_DIR}/imgui_tables.cpp
  ${VD_IMGUI_DIR}/imgui_widgets.cpp
  ${VD_IMGUI_DIR}/imgui_demo.cpp
  ${VD_IMGUI_DIR}/backends/imgui_impl_glfw.cpp
  ${VD_IMGUI_DIR}/backends/imgui_impl_opengl3.cpp)
target_include_directories(vd_imgui SYSTEM PUBLIC ${VD_IMGUI_DIR} ${VD_IMGUI_DIR}/backends)
target_link_libraries(vd_imgui PUBLIC glfw OpenGL::GL ${CMAKE_DL_LIBS})
target_compile_options(vd_imgui PRIVATE -w)

add_library(vd_httplib INTERFACE)
target_include_directories(vd_httplib SYSTEM INTERFACE ${VD_HTTPLIB_DIR})
target_compile_definitions(vd_httplib INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
target_link_libraries(vd_httplib INTERFACE OpenSSL::SSL OpenSSL::Crypto Threads::Threads)

# Header-only; the picture reader compiles its implementation.
add_library(vd_stb INTERFACE)
target_include_directories(vd_stb SYSTEM INTERFACE ${VD_STB_DIR})

# miniaudio's playback only, through the real back-ends of a Linux desktop
# and the null one; sound/miniaudio_impl.c compiles its implementation. The
# back-ends' libraries are loaded at run time.
add_library(vd_miniaudio INTERFACE)
target_include_directories(vd_miniaudio SYSTEM INTERFACE ${VD_MINIAUDIO_DIR})
target_compile_definitions(vd_miniaudio INTERFACE
  MA_ENABLE_ONLY_SPECIFIC_BACKENDS MA_ENABLE_PULSEAUDIO MA_ENABLE_ALSA MA_ENABLE_JACK MA_ENABLE_NULL
  MA_NO_DECODING MA_NO_ENCODING MA_NO_GENERATION MA_NO_RESOURCE_MANAGER MA_NO_NODE_GRAPH MA_NO_ENGINE)
target_link_libraries(vd_miniaudio INTERFACE Threads::Threads ${CMAKE_DL_LIBS} m)
