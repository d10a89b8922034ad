// The CalDAV client's handling of outside addresses: an entered account
// address, a base and a reference (an href or a Location), and a UID from
// another calendar, split from the input at line feeds. Checks where the
// password may go and the shapes of the resolved and object addresses.
#include <cstdint>
#include <string>

#include "core/text.h"
#include "fuzz/fuzz_util.h"
#include "plan/calexchange/caldav.h"

namespace {

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzz_split(data, size, '\n', 4);
  const std::string entered(parts[0]);
  const std::string base = parts.size() > 1 ? std::string(parts[1]) : std::string();
  const std::string ref = parts.size() > 2 ? std::string(parts[2]) : std::string();
  const std::string uid = parts.size() > 3 ? std::string(parts[3]) : std::string();

  const std::string account_url = caldav_normalize_url(entered);
  fuzz_check(account_url == caldav_normalize_url(account_url) || starts_with(account_url, "https://"));
  const CalDavAccount account{entered, "user", "password"};

  const std::string resolved = caldav_resolve_url(base, ref);
  const std::string trimmed = text_trim(ref);
  if (starts_with(trimmed, "http://") || starts_with(trimmed, "https://")) fuzz_check(resolved == trimmed);
  else if (starts_with(trimmed, "/")) fuzz_check(resolved == url_origin(base) + trimmed);
  else fuzz_check(starts_with(resolved, base) && resolved.size() >= base.size() + trimmed.size());

  const std::string home = url_origin(account_url);
  for (const std::string& to : {resolved, base}) {
    const bool may = caldav_password_may_go(account, to, base);
    const std::string origin = url_origin(to);
    if (may) fuzz_check(!origin.empty());
    // Never from an https account to a plain http address.
    if (may && starts_with(home, "https://")) fuzz_check(starts_with(origin, "https://"));
  }
  if (!home.empty()) fuzz_check(caldav_password_may_go(account, account_url, base));

  const std::string object = caldav_object_url(base, uid);
  fuzz_check(starts_with(object, base) && object.size() >= 4 && object.compare(object.size() - 4, 4, ".ics") == 0);
  for (size_t i = object.size() - 4 - uid.size(); i < object.size() - 4; ++i) {
    const char c = object[i];
    fuzz_check((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.');
  }

  HttpResult r;
  r.status = static_cast<int>(size % 600);
  r.error = uid;
  fuzz_check(!caldav_error_text(r).empty());
  return 0;
}
