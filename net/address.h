// Typed addresses of the student's server and of the AI services: whether a
// plain http:// address would carry the password, token or key over the
// network unencrypted. Pure functions over the text, no allocation: a field
// may ask every frame. Any thread.
#pragma once

#include <string_view>

// "a.b.c.d", each part 0-255 in at most three digits: the four numbers.
bool address_parse_ipv4(std::string_view host, int out[4]);

// True for an address typed with "http://" (any case) whose host is neither
// this machine nor a local or private network: not "localhost" or a name
// under ".localhost", ".local" or ".home.arpa", not a name of one label (as
// on a home network), not 127/8, 10/8, 172.16/12, 192.168/16 or 169.254/16,
// not [::1], [fc00::/7] or [fe80::/10]. An address without a scheme gets one
// when it is stored (HTTPS for such hosts), so it is never plain.
bool address_is_plain_http_abroad(std::string_view typed);
// True for an address typed with "http://" (any case) whose host is not this
// machine: not "localhost", 127/8 or [::1]. A password sent there crosses
// the network readable, a home network too.
bool address_is_plain_http_off_machine(std::string_view typed);
// The warning under such a field, English (its translation is the caller's);
// nullptr when there is none. `key`: an AI service's field, where a key goes.
const char* address_plain_http_warning(std::string_view typed, bool key);
