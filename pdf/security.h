// The standard security handler's values for a protected PDF (revision 4, AES-128): padded passwords, P, O, the
// file key, U, object keys and AESV2 encryption. Pure functions apart from the random draws; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What readers of a protected copy are asked to allow.
struct PdfPermissions {
  bool print = true;
  bool copy_text = true;
  bool change = false;
  bool add_notes = true;
  bool fill_forms = true;
  bool arrange_pages = false;
};

// The 32-byte padding string.
const std::string& pdfw_padding();
std::string pdfw_md5(std::string_view data);
std::string pdfw_rc4(std::string_view key, std::string_view data);
// The IV followed by AES-128-CBC of the data with PKCS#7 padding.
std::string pdfw_aes128_encrypt(std::string_view key, std::string_view iv, std::string_view data);
std::string pdfw_random16();
std::string pdfw_hex(std::string_view bytes);
std::string pdfw_pad_password(std::string_view password);
int32_t pdfw_permission_value(const PdfPermissions& permissions);
std::string pdfw_owner_entry(std::string_view owner_password, std::string_view user_password);
std::string pdfw_file_key(std::string_view user_password, std::string_view owner_entry, int32_t p,
                          std::string_view first_id, int32_t key_length, int32_t revision);
// The first 16 bytes of U.
std::string pdfw_user_entry(std::string_view file_key, std::string_view first_id);
std::string pdfw_object_key(std::string_view file_key, int32_t number, int32_t generation);
// AESV2 of a string or a stream's data under an object key, with a new IV.
std::string pdfw_encrypt_data(std::string_view object_key, std::string_view data);
