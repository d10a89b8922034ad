// The CalDAV client under discovery and sync: addresses, one authenticated
// request with its redirects, the sentences for a refusing server, the
// calendar-query REPORT, and PUT and DELETE of single objects. No state is
// kept between calls; every call blocks and belongs on a job thread.
#pragma once

#include <string>
#include <vector>

#include "net/http.h"

struct CalDavAccount {
  std::string url;  // the address the student entered; its origin is where the password may go
  std::string user;
  std::string password;
};

struct CalDavObject {
  std::string href;  // absolute
  std::string etag;  // as the server gave it, trimmed, quotes kept
  std::string data;  // the iCalendar text as received
};

inline constexpr const char kCalDavTooManyRedirects[] = "Too many redirects.";
inline constexpr const char kCalDavOtherServer[] =
    "The event's address is on another server than the account's; nothing was sent there.";
inline constexpr const char kCalDavChangedThere[] =
    "The event was changed on the server since the last look; it was left as it is there until the next sync.";

// Trimmed; a leading "webcal://" or "webcals://" (lower case) becomes "https://".
std::string caldav_normalize_url(const std::string& url);
// "scheme://host[:port]" as http_split_url gives it; empty when it doesn't split.
std::string url_origin(const std::string& url);
// An absolute reference as it is, "/..." on the base's origin, anything else
// appended to the whole base after a "/".
std::string caldav_resolve_url(const std::string& base, const std::string& reference);

// The address of a new object: `url`, "/" unless it ends with one, the UID
// with every byte but ASCII letters, digits, "-", "_" and "." made "_", ".ics".
std::string caldav_object_url(const std::string& url, const std::string& uid);

// Whether the account's password may go to `url`: the account's own origin,
// or an https address whose host ends in the same last two labels as the
// account's host (not for numeric addresses); never from https to http.
// Without an account address, only the origin of `first_url` counts.
bool caldav_password_may_go(const CalDavAccount& account, const std::string& url, const std::string& first_url);

// One request, following at most four redirects itself; the Authorization
// header goes only where caldav_password_may_go allows. `final_url`
// receives the address of the last reply that is not a redirect.
HttpResult caldav_request(const CalDavAccount& account, const std::string& method, const std::string& url,
                          const std::string& body, const std::string& depth, const std::vector<HttpHeader>& extra,
                          std::string* final_url = nullptr);

// The sentence for a failed exchange; never holds the password.
std::string caldav_error_text(const HttpResult& result);

// "YYYYMMDDT000000Z" of that day.
std::string caldav_utc_midnight(int day);
// The calendar-query asking for the events from midnight UTC of `first_day`
// to midnight UTC of the day after `last_day`.
std::string caldav_report_body(int first_day, int last_day);

// True only for a 207; the objects with calendar data, in reply order.
bool caldav_report_events(const CalDavAccount& account, const std::string& calendar_url, int first_day, int last_day,
                          std::vector<CalDavObject>& out, std::string* error = nullptr);

// PUT with If-Match `etag`, or If-None-Match "*" for a new object (a 412 to
// that is sent once more without it). A 412 to If-Match is a failure with
// kCalDavChangedThere: the object changed there, and the next sync decides.
// An address off the account's servers is not sent (kCalDavOtherServer).
bool caldav_put(const CalDavAccount& account, const std::string& url, const std::string& ics, const std::string& etag,
                std::string& new_etag, std::string* error = nullptr);
// DELETE, with If-Match when the ETag is known; gone (2xx, 404, 410) is true.
// The same refusals as caldav_put.
bool caldav_delete(const CalDavAccount& account, const std::string& url, const std::string& etag,
                   std::string* error = nullptr);

// One calendar found by discovery.
struct CalDavCalendar {
  std::string url;  // absolute address of the collection
  std::string name;
  std::string color;
  std::string ctag;
};

// Finds the calendars of an account, or the one calendar the address is:
// `out` is cleared and filled; false with the sentence in `error` when none
// was found. At most four PROPFINDs, one after another.
bool caldav_discover(const CalDavAccount& account, std::vector<CalDavCalendar>& out, std::string* error = nullptr);
