// CalDAV discovery: from an account's address (a server root, a principal,
// anything that serves the well-known address) or one calendar's address
// to the calendars, one PROPFIND after another; each reply is read by the
// pure functions of caldav_discover.h.
#include "plan/calexchange/caldav_discover.h"

#include "core/text.h"
#include "plan/calexchange/dav_xml.h"

namespace {

const XmlNode* first_child(const XmlNode& node, const char* name) {
  for (const XmlNode& child : node.children)
    if (child.name == name) return &child;
  return nullptr;
}

// A null prop or a missing child gives an empty text, so callers need no checks for properties the
// server left out.
std::string prop_text(const XmlNode* prop, const char* name) {
  const XmlNode* child = prop ? first_child(*prop, name) : nullptr;
  return child ? text_trim(child->text) : std::string();
}

// The trimmed first direct href of the first `element` anywhere in the reply.
std::string href_inside(const XmlNode& root, const char* element) {
  const XmlNode* found = xml_find(root, element);
  return found ? prop_text(found, "href") : std::string();
}

CalDavCalendar calendar_from(const XmlNode* prop, const std::string& url) {
  CalDavCalendar c;
  c.url = url;
  c.name = prop_text(prop, "displayname");
  c.color = prop_text(prop, "calendar-color");
  c.ctag = prop_text(prop, "getctag");
  return c;
}

// Sends one PROPFIND and moves `current` to the address that answered.
HttpResult propfind(const CalDavAccount& account, const std::string& url, const char* body, const char* depth,
                    std::string& current) {
  // caldav_request leaves this untouched when it gives up on redirects, so current then keeps the
  // address it had.
  std::string reached = current;
  HttpResult r = caldav_request(account, "PROPFIND", url, body, depth, {}, &reached);
  current = reached;
  return r;
}

}  // namespace

CalDavFirstLook caldav_read_first_look(std::string_view reply) {
  const XmlNode root = xml_parse(reply);
  const std::vector<DavResponse> responses = dav_multistatus(root);
  CalDavFirstLook look;
  // The calendar test comes first because a calendar's reply may name the principal too, and
  // following that would list the whole account instead of the one calendar. A home is preferred
  // to a principal as it saves a request. Each failed try leaves href empty.
  if (!responses.empty() && dav_is_calendar(responses[0].prop)) {
    look.kind = CalDavFirstLook::calendar;
  } else if (!(look.href = href_inside(root, "calendar-home-set")).empty()) {
    look.kind = CalDavFirstLook::home;
  } else if (!(look.href = href_inside(root, "current-user-principal")).empty()) {
    look.kind = CalDavFirstLook::principal;
  }
  return look;
}

std::string caldav_read_home_set(std::string_view reply) { return href_inside(xml_parse(reply), "calendar-home-set"); }

CalDavCalendar caldav_read_calendar(std::string_view reply, const std::string& url) {
  const XmlNode root = xml_parse(reply);
  const std::vector<DavResponse> responses = dav_multistatus(root);
  // An empty or unreadable reply still gives a calendar with its address, and the name is filled
  // in below.
  CalDavCalendar c = calendar_from(responses.empty() ? nullptr : responses[0].prop, url);
  if (c.name.empty()) c.name = "Calendar";
  return c;
}

std::vector<CalDavCalendar> caldav_read_home(std::string_view reply, const std::string& base) {
  const XmlNode root = xml_parse(reply);
  std::vector<CalDavCalendar> out;
  for (const DavResponse& response : dav_multistatus(root)) {
    // A Depth 1 reply also lists the home itself, and possibly other collections; only calendars
    // are kept.
    if (!dav_is_calendar(response.prop)) continue;
    CalDavCalendar c = calendar_from(response.prop, caldav_resolve_url(base, response.href));
    if (c.name.empty()) c.name = caldav_href_name(response.href);
    out.push_back(std::move(c));
  }
  return out;
}

std::string caldav_href_name(const std::string& href) {
  std::string path = href;
  while (!path.empty() && path.back() == '/') path.pop_back();
  // A path of nothing but slashes gives an empty name.
  return path.substr(path.rfind('/') + 1);  // npos + 1: the whole text
}

bool caldav_discover(const CalDavAccount& account, std::vector<CalDavCalendar>& out, std::string* error) {
  out.clear();
  const auto fail = [error](const std::string& sentence) {
    if (error) *error = sentence;
    return false;
  };
  const std::string address = caldav_normalize_url(account.url);
  std::string current = address;
  HttpResult reply = propfind(account, address, kCalDavPrincipalBody, "0", current);
  // The well-known address is tried only when nothing answered, nothing was found or the method
  // isn't allowed. A 401 goes straight to the failure below, so a refused password is reported as
  // such.
  if (reply.status == 0 || reply.status == 404 || reply.status == 405) {
    std::string reached = current;
    HttpResult known =
        propfind(account, url_origin(address) + "/.well-known/caldav", kCalDavPrincipalBody, "0", reached);
    // Only a 207 replaces the first reply; otherwise the error shown is about the address the
    // student entered. current moves along with it, since the hrefs in a reply are resolved
    // against the address that gave it.
    if (known.status == 207) {
      reply = std::move(known);
      current = reached;
    }
  }
  if (reply.status != 207) return fail(caldav_error_text(reply));

  const CalDavFirstLook look = caldav_read_first_look(reply.body);
  if (look.kind == CalDavFirstLook::calendar) {
    // The first look asked for neither color nor ctag, so the calendar is queried again. It is
    // already known to be one, so the status isn't tested and a failed answer only costs its
    // details.
    const HttpResult props = caldav_request(account, "PROPFIND", current, kCalDavCalendarBody, "0", {});
    out.push_back(caldav_read_calendar(props.body, current));
    return true;
  }
  if (look.kind == CalDavFirstLook::nothing) return fail(kCalDavNotAnAccount);
  std::string home = look.href;
  // A principal takes one more request to learn its home. A home found by the first look goes
  // directly to the listing.
  if (look.kind == CalDavFirstLook::principal) {
    // The href is resolved before the call, then current moves to the principal's address, against
    // which a relative home is resolved below.
    const HttpResult principal =
        propfind(account, caldav_resolve_url(current, look.href), kCalDavHomeSetBody, "0", current);
    if (principal.status != 207) return fail(caldav_error_text(principal));
    home = caldav_read_home_set(principal.body);
    if (home.empty()) return fail(kCalDavNoHomeSet);
  }
  // Depth 1 asks for the home and its direct children, which is where the calendars are.
  const HttpResult listing = propfind(account, caldav_resolve_url(current, home), kCalDavCalendarBody, "1", current);
  if (listing.status != 207) return fail(caldav_error_text(listing));
  std::vector<CalDavCalendar> found = caldav_read_home(listing.body, current);
  if (found.empty()) return fail(kCalDavNoCalendars);
  // Filled only here or in the single-calendar branch, so out stays empty on every failure.
  out = std::move(found);
  return true;
}
