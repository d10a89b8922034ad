// The record kept in "settings.json". Its fields, defaults and file format
// arrive with the settings file; the App already owns one.
#pragma once

struct Settings {};
