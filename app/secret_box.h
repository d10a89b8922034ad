// Secrets kept protected at rest: sealed with AES-256-GCM under a key of this
// user's own, which lives outside the data folder so that a copy or backup of
// that folder doesn't carry it. Any thread.
#pragma once

#include <string>
#include <string_view>

// What a sealed text begins with; a text without it is a plain value.
inline constexpr const char kSecretPrefix[] = "vd1:";

// "$XDG_CONFIG_HOME/vizivudader/secrets.key" (an absolute XDG_CONFIG_HOME
// only), else under "$HOME/.config"; empty when neither is known.
std::string secret_key_path();
// The user's 32-byte key; when it is missing or damaged and `make`, a new one
// is written (owner-only, its folder too). Empty when there is none.
std::string secret_key(bool make);

bool secret_is_sealed(std::string_view text);
// "vd1:" + base64 of nonce | ciphertext | tag, bound to `context` (associated
// data): it opens only under the same key and context. Empty on failure.
std::string secret_seal(const std::string& key, std::string_view context, std::string_view plain);
// False when the text is not sealed or doesn't open (another key or context,
// damaged); `plain` is then left as it was.
bool secret_open(const std::string& key, std::string_view context, std::string_view text, std::string& plain);
