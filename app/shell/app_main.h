// Process entry of the program.
#pragma once

#include <string>
#include <vector>

struct GLFWwindow;

int app_main(int argc, const char* const* argv);
void app_glfw_error(int code, const char* description);
void app_on_drop(GLFWwindow* window, int count, const char** paths);
void app_set_fullscreen(GLFWwindow* window, bool wanted);

// Paths dropped on the window, drained by the frame loop.
extern std::vector<std::string> app_dropped_paths;
