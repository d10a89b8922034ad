#include "app/shell/app_main.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "app/app.h"
#include "app/shell/app_run.h"
#include "app/shell/app_env.h"
#include "app/shell/script.h"
#include "app/shell/timing.h"
#include "exchange/cards/import_dialog.h"
#include "ui/rtl.h"
#include "focus/helpers/helpers.h"

std::vector<std::string> app_dropped_paths;

#if defined(__SANITIZE_ADDRESS__)
#define VD_LEAK_CHECK_AT_END 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VD_LEAK_CHECK_AT_END 1
#endif
#endif
#ifdef VD_LEAK_CHECK_AT_END
#include <sanitizer/lsan_interface.h>
#endif

namespace {
// Windowed position and size kept while in full screen.
int g_windowed_rect[4] = {0, 0, 0, 0};

// Ends the process once everything of ours is saved and torn down. Requests
// abandoned at quit (a sync, an AI reply) may still run on detached threads;
// the static destructors of exit() would free the tables they use (the HTTP
// library's patterns, the AI job list) under them, so those are skipped. The
// leak check that exit() would run comes first in a checked build.
[[noreturn]] void end_process(int code) {
  std::fflush(nullptr);
#ifdef VD_LEAK_CHECK_AT_END
  __lsan_do_leak_check();
#endif
  _exit(code);
}
}  // namespace

void app_glfw_error(int code, const char* description) {
  std::fprintf(stderr, "GLFW error %d: %s\n", code, description ? description : "");
}

void app_on_drop(GLFWwindow*, int count, const char** paths) {
  for (int i = 0; i < count; ++i) app_dropped_paths.emplace_back(paths[i]);
}

void app_set_fullscreen(GLFWwindow* window, bool wanted) {
  bool is_full = glfwGetWindowMonitor(window) != nullptr;
  if (!is_full && wanted) {
    glfwGetWindowPos(window, &g_windowed_rect[0], &g_windowed_rect[1]);
    glfwGetWindowSize(window, &g_windowed_rect[2], &g_windowed_rect[3]);
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (mode) glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
  } else if (is_full && !wanted) {
    glfwSetWindowMonitor(window, nullptr, g_windowed_rect[0], g_windowed_rect[1], g_windowed_rect[2],
                         g_windowed_rect[3], GLFW_DONT_CARE);
  }
}

int app_main(int argc, const char* const* argv) {
  switch (app_mode_from_args(argc, argv)) {
    case AppMode::Companion: return companion_main(argv[2]);
    case AppMode::SiteGuard: return guard_site_main(argv[2], argv[3]);  // settings file, data folder
    case AppMode::Window: break;
  }
  // A server or provider that closes its end mid-request must fail that
  // request, not end the program.
  std::signal(SIGPIPE, SIG_IGN);

  glfwSetErrorCallback(app_glfw_error);
  if (!glfwInit()) return 1;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);

  GLFWmonitor* primary = glfwGetPrimaryMonitor();  // none when no output is connected
  float scale = primary ? ImGui_ImplGlfw_GetContentScaleForMonitor(primary) : 1.0f;
  if (!(scale > 0)) scale = 1.0f;
  glfwWindowHintString(GLFW_X11_CLASS_NAME, "vizivudader");
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "vizivudader");
  int width = 0, height = 0;
  app_window_size(scale, width, height);
  GLFWwindow* window = glfwCreateWindow(width, height, "Vardel Dedur", nullptr, nullptr);
  if (!window) {
    glfwTerminate();
    return 1;
  }
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  glfwSetWindowSizeLimits(window, 340, 480, GLFW_DONT_CARE, GLFW_DONT_CARE);
  glfwSetDropCallback(window, app_on_drop);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  rtl_install_hooks();
  ImGuiIO& io = ImGui::GetIO();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  // Escape closes dialogs and leaves pages; it keeps the keyboard's place.
  io.ConfigNavEscapeClearFocusItem = false;
  io.IniFilename = nullptr;

  auto app = std::make_unique<App>();
  app->ui_scale = scale;
  app->platform.touch = app_touch_from_env(std::getenv("VIZIVUDADER_TOUCH"));
  app->platform.machine_id = app_read_machine_id();
  app_parse_safe_area(std::getenv("VIZIVUDADER_SAFE_AREA"), app->platform);
  app->platform.set_fullscreen = [window](bool wanted) { app_set_fullscreen(window, wanted); };
  app->platform.wake = [] { glfwPostEmptyEvent(); };

  if (!app_start(*app, app_program_dir())) {
    std::fputs("Vardel Dedur couldn't create its data folder.\n", stderr);
    app.reset();
    return 1;
  }

  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 130");

  ScriptState script;
  const char* script_path = std::getenv("VIZIVUDADER_SCRIPT");
  const bool script_mode = script_path && script_load(script, script_path);

  int extra_frames = 0;
  bool first_frame = true;
  while (!glfwWindowShouldClose(window)) {
    if (script_mode && !script_idle(script)) {
      glfwPollEvents();
      if (!script_step(script, *app, window)) break;
    } else if (extra_frames > 0) {
      glfwPollEvents();
      --extra_frames;
    } else {
      double wait = app_is_busy(*app) ? 0.1 : 0.5;
      if (app->frame_due > 0) wait = std::clamp(app->frame_due - glfwGetTime(), 0.0, wait);
      glfwWaitEventsTimeout(wait);
      extra_frames = 0;
    }
    if (!script_mode && ImGui::GetCurrentContext()->InputEventsQueue.Size > 0) extra_frames = 3;
    if (glfwGetWindowAttrib(window, GLFW_ICONIFIED) && !app_is_busy(*app)) continue;

    // Dropped files wait for "data.json" like everything else.
    if (!app_dropped_paths.empty() && !app->data_loading) {
      cardimport_dialog_drop_files(*app, app_dropped_paths);
      app_dropped_paths.clear();
    }

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    rtl_mirror_input();
    ImGui::NewFrame();
    app_frame(*app, glfwGetTime());
    ImGui::Render();
    rtl_mirror_draw_data(ImGui::GetDrawData());
    if (app_take_raise_request(*app)) glfwRequestWindowAttention(window);

    int fb_w = 0, fb_h = 0;
    glfwGetFramebufferSize(window, &fb_w, &fb_h);
    glViewport(0, 0, fb_w, fb_h);
    const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    glClearColor(bg.x, bg.y, bg.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);
    if (first_frame) timing_mark("first frame");
    first_frame = false;
  }

  app_shutdown(*app);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  script = ScriptState{};
  app.reset();
  end_process(0);
}
