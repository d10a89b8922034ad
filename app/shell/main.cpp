/*
 * Hands the command line to app_main and exits with its result.
 */
#include "app/shell/app_main.h"

int main(int argc, char** argv) { return app_main(argc, argv); }
