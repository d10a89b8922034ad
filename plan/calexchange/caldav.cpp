// CalDAV requests: addresses, authenticated requests with redirects handled
// here (so the password goes only to the account's servers), the REPORT of
// a day range, and PUT and DELETE of one object.
#include "plan/calexchange/caldav.h"

#include "core/base64.h"
#include "core/text.h"
#include "plan/calexchange/dav_xml.h"
#include "plan/calexchange/ics.h"

namespace {

constexpr int kTimeoutS = 45;
// Counts the first request too, so five requests leave room for four redirects.
constexpr int kMaxRequests = 5;

bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The lower-case host of an origin, without port or brackets.
std::string origin_host(const std::string& origin) {
  const size_t sep = origin.find("://");
  std::string host = sep == std::string::npos ? origin : origin.substr(sep + 3);
  // An IPv6 address holds colons of its own, so it is cut at "]" before the port search below:
  // "[::1]:8443" gives "[::1]". The brackets stay, and last_two_labels knows such an address by
  // its leading "[".
  if (!host.empty() && host[0] == '[') {
    const size_t close = host.find(']');
    return text_lower(host.substr(0, close == std::string::npos ? host.size() : close + 1));
  }
  const size_t colon = host.find(':');
  if (colon != std::string::npos) host.resize(colon);
  return text_lower(host);
}

// An empty origin gives an empty scheme, which fails every comparison with "https".
std::string scheme_of(const std::string& origin) { return origin.substr(0, origin.find("://")); }

// The last two labels of a name; empty for a numeric address or a single label.
std::string last_two_labels(const std::string& host) {
  if (host.empty() || host[0] == '[' || host.find_first_not_of("0123456789.") == std::string::npos) return {};
  const size_t last = host.rfind('.');
  if (last == std::string::npos || last == 0 || last + 1 == host.size()) return {};
  // For "cal.example.org" the dots are at 11 and 3, so the tail is "example.org". A host with a
  // single dot has no earlier one and is returned whole.
  const size_t before = host.rfind('.', last - 1);
  const std::string tail = before == std::string::npos ? host : host.substr(before + 1);
  // Two dots in a row leave an empty label: "a..b" gives ".b", which counts as no domain.
  return tail.empty() || tail[0] == '.' ? std::string() : tail;
}

const XmlNode* first_child(const XmlNode& node, const char* name) {
  for (const XmlNode& child : node.children)
    if (child.name == name) return &child;
  return nullptr;
}

HttpResult failure(const std::string& error) {
  HttpResult r;
  r.error = error;
  return r;
}

}  // namespace

std::string caldav_normalize_url(const std::string& url) {
  std::string u = text_trim(url);
  for (const char* scheme : {"webcal://", "webcals://"})
    if (starts_with(u, scheme)) return "https://" + u.substr(std::string(scheme).size());
  return u;
}

std::string url_origin(const std::string& url) {
  std::string base, path;
  return http_split_url(url, base, path) ? base : std::string();
}

std::string caldav_resolve_url(const std::string& base, const std::string& reference) {
  const std::string ref = text_trim(reference);
  if (starts_with(ref, "http://") || starts_with(ref, "https://")) return ref;
  if (starts_with(ref, "/")) return url_origin(base) + ref;
  return base + (!base.empty() && base.back() == '/' ? "" : "/") + ref;
}

std::string caldav_object_url(const std::string& url, const std::string& uid) {
  std::string out = url;
  if (out.empty() || out.back() != '/') out += '/';
  for (const char c : uid) {
    // A UID can't add a path segment, a query or an escape to the address: "a/b@c" becomes
    // "a_b_c.ics".
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.';
    out += keep ? c : '_';
  }
  return out + ".ics";
}

bool caldav_password_may_go(const CalDavAccount& account, const std::string& url, const std::string& first_url) {
  std::string home_url = caldav_normalize_url(account.url);
  // With no usable account address, the address the request started from takes its place, so
  // redirects are still measured against something fixed.
  if (url_origin(home_url).empty()) home_url = first_url;
  const std::string to = url_origin(url), home = url_origin(home_url);
  if (to.empty() || home.empty()) return false;
  // Tested before the scheme, so an account entered with http can still log in at its own origin.
  // Another origin has to be https.
  if (http_same_origin(url, home_url)) return true;
  if (scheme_of(to) != "https") return false;
  const std::string tail = last_two_labels(origin_host(home));
  // An account at "dav.example.org" may log in at "p7.example.org", as both end in "example.org".
  // The empty test matters because two numeric addresses both give an empty tail and would compare
  // equal.
  return !tail.empty() && tail == last_two_labels(origin_host(to));
}

HttpResult caldav_request(const CalDavAccount& account, const std::string& method, const std::string& url,
                          const std::string& body, const std::string& depth, const std::vector<HttpHeader>& extra,
                          std::string* final_url) {
  const bool with_login = !account.user.empty() || !account.password.empty();
  const std::string login = with_login ? "Basic " + base64_encode(account.user + ":" + account.password) : "";
  // A request without a body, such as the DELETE below, gets no content type; one with a body that
  // isn't a PUT carries XML.
  const std::string content_type =
      method == "PUT" ? "text/calendar; charset=utf-8" : body.empty() ? "" : "application/xml; charset=utf-8";
  HttpOptions options;
  // Each redirect has to come back to the loop below, where the headers are built anew and the
  // login is decided again for the new address.
  options.follow_redirects = false;
  options.keep_final_slash = true;
  std::string current = url;
  for (int sent = 1;; ++sent) {
    std::vector<HttpHeader> headers;
    // Judged for the current address, with the first one as fallback home. On a server outside the
    // account the request still goes out, but without the login.
    if (with_login && caldav_password_may_go(account, current, url))
      headers.push_back(HttpHeader{"Authorization", login, true});
    headers.push_back(http_header_pair("User-Agent", "Vardel Dedur"));
    if (!depth.empty()) headers.push_back(HttpHeader{"Depth", depth});
    headers.insert(headers.end(), extra.begin(), extra.end());
    HttpResult r = http_request(method, current, headers, body, content_type, kTimeoutS, options);
    // A redirect status without a Location can't be followed, so it is returned like any other
    // reply and the caller sees its 3xx status.
    const std::string location = is_redirect(r.status) ? http_header_value(r, "Location") : std::string();
    if (!location.empty()) {
      // Both failures in this block return before final_url is written, so the caller's value
      // stays as it was.
      if (sent == kMaxRequests) return failure(kCalDavTooManyRedirects);
      const std::string next = caldav_resolve_url(current, location);
      // Once on https, a hop to any other scheme ends the request, even when no login would go
      // along, since the body would be sent on too.
      if (scheme_of(url_origin(current)) == "https" && scheme_of(url_origin(next)) != "https")
        return failure(kHttpRedirectRefused);
      // The next round repeats the same method, body, depth and extra headers, whichever redirect
      // status it was.
      current = next;
      continue;
    }
    // The password can turn up in an error as plain text or inside the Base64 login value, so both
    // forms are masked before the error can reach caldav_error_text.
    if (!account.password.empty()) {
      r.error = http_mask_secret(std::move(r.error), account.password);
      r.error = http_mask_secret(std::move(r.error), login);
    }
    if (final_url) *final_url = current;
    return r;
  }
}

std::string caldav_error_text(const HttpResult& result) {
  switch (result.status) {
    // Status 0 means no HTTP reply came, so the transport's own error is the best sentence there
    // is.
    case 0: return result.error.empty() ? "Couldn't reach the server." : result.error;
    case 401: return "The user name or password was refused (for iCloud, use an app-specific password).";
    case 403: return "The server didn't allow that (HTTP 403).";
    case 404: return "Nothing at that address (HTTP 404) - check the calendar's address.";
    default: return "The server answered HTTP " + std::to_string(result.status) + ".";
  }
}

std::string caldav_utc_midnight(int day) { return ics_date_text(day) + "T000000Z"; }

// The end of a time-range is exclusive, hence the day after last_day: with both days 100 the range
// runs from midnight of day 100 to midnight of day 101, one full day. Only generated date text is
// inserted, so nothing needs XML escaping.
std::string caldav_report_body(int first_day, int last_day) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"utf-8\"?><c:calendar-query xmlns:d=\"DAV:\" "
             "xmlns:c=\"urn:ietf:params:xml:ns:caldav\">") +
         "<d:prop><d:getetag/><c:calendar-data/></d:prop><c:filter><c:comp-filter name=\"VCALENDAR\">"
         "<c:comp-filter name=\"VEVENT\"><c:time-range start=\"" +
         caldav_utc_midnight(first_day) + "\" end=\"" + caldav_utc_midnight(last_day + 1) +
         "\"/></c:comp-filter></c:comp-filter></c:filter></c:calendar-query>";
}

bool caldav_report_events(const CalDavAccount& account, const std::string& calendar_url, int first_day, int last_day,
                          std::vector<CalDavObject>& out, std::string* error) {
  out.clear();
  const HttpResult r =
      caldav_request(account, "REPORT", calendar_url, caldav_report_body(first_day, last_day), "1", {});
  // A REPORT answers with 207 Multi-Status, so another 2xx is a failure here as well.
  if (r.status != 207) {
    if (error) *error = caldav_error_text(r);
    return false;
  }
  const XmlNode root = xml_parse(r.body);
  for (const DavResponse& response : dav_multistatus(root)) {
    if (!response.prop) continue;
    const XmlNode* etag = first_child(*response.prop, "getetag");
    const XmlNode* data = first_child(*response.prop, "calendar-data");
    // Entries without calendar text hold no event to read and are skipped. Trimming is only for
    // this test; the data is stored as received.
    if (!data || text_trim(data->text).empty()) continue;
    CalDavObject object;
    object.href = caldav_resolve_url(calendar_url, response.href);
    // The ETag is optional. An object without one keeps it empty, which caldav_put treats as a new
    // object and caldav_delete as a delete without condition.
    if (etag) object.etag = text_trim(etag->text);
    object.data = data->text;
    out.push_back(std::move(object));
  }
  return true;
}

bool caldav_put(const CalDavAccount& account, const std::string& url, const std::string& ics, const std::string& etag,
                std::string& new_etag, std::string* error) {
  new_etag.clear();
  // caldav_request would only leave out the login for a foreign address; this check stops the
  // event itself from being sent there. The address serves as its own fallback, so an account
  // without an address isn't refused.
  if (!caldav_password_may_go(account, url, url)) {
    if (error) *error = kCalDavOtherServer;
    return false;
  }
  // If-None-Match "*" lets the PUT succeed only where nothing exists yet; If-Match only while the
  // server still has the version last seen.
  const HttpHeader precondition = etag.empty() ? http_header_pair("If-None-Match", "*") : HttpHeader{"If-Match", etag};
  HttpResult r = caldav_request(account, "PUT", url, ics, "", {precondition});
  if (r.status == 412 && !etag.empty()) {
    if (error) *error = kCalDavChangedThere;
    return false;
  }
  // Reached only without an ETag: something already exists at this address, and the second PUT,
  // free of any condition, replaces it.
  if (r.status == 412) r = caldav_request(account, "PUT", url, ics, "", {});
  if (r.status >= 200 && r.status <= 299) {
    // May be empty after a success, as a server needn't return an ETag for a PUT.
    new_etag = http_header_value(r, "ETag");
    return true;
  }
  if (error) *error = caldav_error_text(r);
  return false;
}

bool caldav_delete(const CalDavAccount& account, const std::string& url, const std::string& etag,
                   std::string* error) {
  if (!caldav_password_may_go(account, url, url)) {
    if (error) *error = kCalDavOtherServer;
    return false;
  }
  std::vector<HttpHeader> precondition;
  // Without a known ETag the delete is unconditional, so whatever version is there goes.
  if (!etag.empty()) precondition.push_back(HttpHeader{"If-Match", etag});
  const HttpResult r = caldav_request(account, "DELETE", url, "", "", precondition);
  if (r.status == 412 && !etag.empty()) {
    if (error) *error = kCalDavChangedThere;
    return false;
  }
  // An object that is already gone counts as deleted, so repeating a delete does no harm.
  if ((r.status >= 200 && r.status <= 299) || r.status == 404 || r.status == 410) return true;
  if (error) *error = caldav_error_text(r);
  return false;
}
