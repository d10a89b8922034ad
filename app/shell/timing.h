// Start-up timing on stderr when VIZIVUDADER_TIMING is set (and not "0"),
// counted from the start of the process. Any thread.
#pragma once

// Prints "timing: <what> <ms>".
void timing_mark(const char* what);

// Milliseconds since the process started; from the first call when the
// start can't be read.
double timing_since_start_ms();
