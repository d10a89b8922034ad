// Hosts-file texts and typed sites: the input is a file text, then site
// entries, cut at NUL bytes. A cleaned host cleans to itself; removing the
// block is idempotent and leaves no start marker; adding it twice gives the
// same text; removing an added block gives back the stripped text (with the
// line feed that was put before the block).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "focus/hosts.h"
#include "fuzz/fuzz_util.h"

namespace {

bool has_start_line(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    std::string_view line = text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
    begin = end == std::string_view::npos ? text.size() : end + 1;
    size_t a = line.find_first_not_of(" \t\r\n\v\f");
    if (a != std::string_view::npos && line.substr(a).starts_with("# >>> Vardel Dedur focus")) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> parts = fuzz_split(data, size, '\0', 6);
  const std::string_view text = parts[0];
  std::vector<std::string> sites;
  for (size_t i = 1; i < parts.size(); ++i) {
    sites.emplace_back(parts[i]);
    std::string host;
    if (host_normalize(parts[i], host)) {
      std::string again;
      fuzz_check(host_normalize(host, again) && again == host);
      fuzz_check(host.size() <= 253 && host.find_first_of(" \r\n\t") == std::string::npos);
    }
  }
  std::string whole;
  (void)host_normalize(std::string_view(reinterpret_cast<const char*>(data), size), whole);

  const std::string stripped = hosts_strip_block(text);
  fuzz_check(hosts_strip_block(stripped) == stripped);
  fuzz_check(!has_start_line(stripped));
  fuzz_check(hosts_with_block(text, {}) == stripped);

  const std::string with = hosts_with_block(text, sites);
  fuzz_check(hosts_with_block(with, sites) == with);
  std::string expect = stripped;
  if (with != stripped) {
    fuzz_check(with.ends_with(std::string(kHostsBlockEnd) + "\n"));
    if (!expect.empty() && expect.back() != '\n') expect.push_back('\n');
  }
  fuzz_check(hosts_strip_block(with) == expect);
  return 0;
}
