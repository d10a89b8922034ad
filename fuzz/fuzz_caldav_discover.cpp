// Discovery's reading of a server's replies: the first line is the address
// that answered, the rest the reply. Every href found is trimmed and not
// empty, colours and change tags are trimmed, one calendar is read at the
// given address with a trimmed name, and a home yields at most one calendar
// per response, each on an http(s) address or under the base.
#include <cstdint>
#include <string>

#include "core/text.h"
#include "fuzz/fuzz_util.h"
#include "plan/calexchange/caldav_discover.h"
#include "plan/calexchange/dav_xml.h"

namespace {

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
bool trimmed(const std::string& s) { return s == text_trim(s); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzz_split(data, size, '\n', 2);
  const std::string base(parts[0]);
  const std::string reply = parts.size() > 1 ? std::string(parts[1]) : std::string();

  const CalDavFirstLook look = caldav_read_first_look(reply);
  if (look.kind == CalDavFirstLook::home || look.kind == CalDavFirstLook::principal)
    fuzz_check(!look.href.empty() && trimmed(look.href));
  else
    fuzz_check(look.href.empty());
  const std::string home = caldav_read_home_set(reply);
  fuzz_check(trimmed(home));
  if (look.kind == CalDavFirstLook::home) fuzz_check(home == look.href);

  const CalDavCalendar one = caldav_read_calendar(reply, base);
  fuzz_check(one.url == base && !one.name.empty() && trimmed(one.name) && trimmed(one.color) && trimmed(one.ctag));

  const auto calendars = caldav_read_home(reply, base);
  fuzz_check(calendars.size() <= xml_find_all(xml_parse(reply), "response").size());
  const std::string origin = url_origin(base);
  for (const CalDavCalendar& c : calendars) {
    fuzz_check(trimmed(c.color) && trimmed(c.ctag));  // a name cut from an href may keep inner blanks
    fuzz_check(starts_with(c.url, "http://") || starts_with(c.url, "https://") || starts_with(c.url, base) ||
               starts_with(c.url, origin + "/"));  // the origin may be empty
  }

  const std::string name = caldav_href_name(reply);
  fuzz_check(name.find('/') == std::string::npos && reply.find(name) != std::string::npos);
  return 0;
}
