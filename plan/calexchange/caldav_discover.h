// The steps of CalDAV discovery that need no network: the three PROPFIND
// bodies and the reading of each reply (caldav_discover in caldav.h makes
// the requests). Pure; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plan/calexchange/caldav.h"

// The first look at an address and at the well-known address.
inline constexpr const char kCalDavPrincipalBody[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\" "
    "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:prop><d:current-user-principal/><d:resourcetype/>"
    "<d:displayname/><c:calendar-home-set/></d:prop></d:propfind>";
// Asking a principal for its calendar home.
inline constexpr const char kCalDavHomeSetBody[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\" "
    "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:prop><c:calendar-home-set/></d:prop></d:propfind>";
// Reading one calendar, or every calendar of a home (Depth 1).
inline constexpr const char kCalDavCalendarBody[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\" "
    "xmlns:c=\"urn:ietf:params:xml:ns:caldav\" xmlns:cs=\"http://calendarserver.org/ns/\" "
    "xmlns:ic=\"http://apple.com/ns/ical/\"><d:prop><d:resourcetype/><d:displayname/>"
    "<c:supported-calendar-component-set/><cs:getctag/><ic:calendar-color/></d:prop></d:propfind>";

inline constexpr const char kCalDavNotAnAccount[] = "That address doesn't look like a CalDAV calendar or account.";
inline constexpr const char kCalDavNoHomeSet[] = "The account has no calendars (no calendar-home-set).";
inline constexpr const char kCalDavNoCalendars[] = "No calendars found in that account.";

// What the first reply (a 207 to the principal body) shows.
struct CalDavFirstLook {
  enum Kind { nothing, calendar, home, principal };
  Kind kind = nothing;
  std::string href;  // the home or the principal, trimmed, unresolved
};
CalDavFirstLook caldav_read_first_look(std::string_view reply);

// The trimmed href of the first calendar-home-set; empty when none.
std::string caldav_read_home_set(std::string_view reply);

// The calendar at `url` as the reply to the calendar body tells it; named
// "Calendar" without a displayname.
CalDavCalendar caldav_read_calendar(std::string_view reply, const std::string& url);

// Every calendar of a home's Depth 1 reply, in reply order, each href
// resolved against `base` (the address that answered).
std::vector<CalDavCalendar> caldav_read_home(std::string_view reply, const std::string& base);

// The href without its final "/"s, after its last "/": "/cal/work/" gives "work".
std::string caldav_href_name(const std::string& href);
