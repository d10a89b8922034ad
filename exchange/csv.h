// Comma-, semicolon- and tab-separated text to rows of cells and back. Pure
// functions of their arguments: any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

using CsvRow = std::vector<std::string>;

// The rows of the text. `separator` 0 detects the tab, the semicolon or the
// comma from the first line that holds any of them (outside quotes). Quotes
// open only as a cell's first byte; "" inside quotes is one quote; carriage
// returns outside quotes are dropped; rows whose cells are all blank are left
// out. Cells are not trimmed. Never fails.
std::vector<CsvRow> csv_split_rows(std::string_view text, char separator);

// The rows as comma-separated lines, each ended by "\r\n". A cell holding a
// comma, a quote, "\r" or "\n" is quoted with its quotes doubled.
std::string csv_join_rows(const std::vector<CsvRow>& rows);
