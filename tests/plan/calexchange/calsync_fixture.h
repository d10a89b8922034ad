// Editing calendar objects as another program would, for the sync's tests.
#pragma once

#include <string>

// The object's line beginning with `name` (up to ":" or ";") replaced whole,
// or added to the event.
inline std::string set_line(std::string data, const std::string& name, const std::string& line) {
  size_t at = data.find("\r\n" + name);
  while (at != std::string::npos && data[at + 2 + name.size()] != ':' && data[at + 2 + name.size()] != ';')
    at = data.find("\r\n" + name, at + 2);
  if (at == std::string::npos) {
    const size_t end = data.find("END:VEVENT");
    return data.substr(0, end) + line + "\r\n" + data.substr(end);
  }
  const size_t end = data.find("\r\n", at + 2);
  return data.substr(0, at + 2) + line + data.substr(end);
}
inline std::string drop_line(std::string data, const std::string& name) {
  const size_t at = data.find("\r\n" + name);
  if (at == std::string::npos) return data;
  return data.substr(0, at) + data.substr(data.find("\r\n", at + 2));
}

