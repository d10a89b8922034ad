// Naming and writing the PDF tools' new files: the name from the source's
// stem and the tool's suffix, and a write that never replaces a file. No
// shared state; any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The stem of the document's name, less a short bracket an earlier tool put
// at its end (" (signed)"); a bracket longer than 23 bytes with its blank stays.
std::string tool_output_stem(std::string_view document_name);
// The new file's name without ".pdf": the safe stem ("document" when nothing
// of it is left), " (", the suffix and ")".
std::string tool_output_name(std::string_view document_name, std::string_view suffix);

// Called with each candidate path just before the bytes are moved there.
using ToolOutputBeforeMove = std::function<void(const std::string& candidate)>;

// Writes the bytes into the folder as name + ".pdf", or name + " k.pdf" for
// the first k of 2..99 whose name is free at the moment of the move: a
// temporary file in the folder is moved in without replacing anything. The
// path written, or empty when none of the names was free or writing failed.
std::string tool_output_write_in(const std::string& folder, const std::string& name, std::string_view bytes,
                                 const ToolOutputBeforeMove& before_move = {});
// The same over the folders in order: the first that takes the file.
std::string tool_output_write(const std::vector<std::string>& folders, const std::string& name,
                              std::string_view bytes, const ToolOutputBeforeMove& before_move = {});
