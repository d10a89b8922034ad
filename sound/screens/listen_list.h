// The overview list's small widgets other Listen pages share. Main thread,
// inside a frame.
#pragma once

#include "app/app.h"
#include "core/json_util.h"

// The record's course as a pill (its short label in its colour), or the
// Listen icon in the accent colour when it has no live course; the next item
// follows on the same line.
void listen_subject_badge(App& app, const json& record);
