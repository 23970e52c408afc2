// The client key the management library is given: the setting
// QUORLIN_CLIENT_KEY, or the first line of the file QUORLIN_CLIENT_KEY_FILE
// names, so that the key need not stand on a command line. Never printed,
// logged or put in an event.
#pragma once

#include <optional>
#include <string>
#include <string_view>

constexpr const char *kClientKeySetting = "QUORLIN_CLIENT_KEY";
constexpr const char *kClientKeyFileSetting = "QUORLIN_CLIENT_KEY_FILE";

// The key when neither setting is set.
constexpr const char *kDefaultClientKey = "{6F1C2B7E-3D45-4A9B-8E10-5C2D7A9F0B34}";

// A key file is read up to this many bytes: far beyond a key's line.
constexpr std::size_t kClientKeyFileLimit = 4096;

// The key a key file's bytes hold: the first line, blanks around it left
// out, in UTF-8 (with or without its BOM) or UTF-16 with its BOM; nullopt
// when that line is not a braced GUID.
std::optional<std::string> ClientKeyFromFileText(std::string_view bytes);

// The two settings' values as the shell read them (nullopt: unset).
struct ClientKeySettings {
  std::optional<std::string> key;  // QUORLIN_CLIENT_KEY
  std::optional<std::string> file; // QUORLIN_CLIENT_KEY_FILE
};

struct ClientKey {
  std::string key;       // valid only when `usable`
  bool usable = false;   // a braced GUID was found
  bool both_set = false; // the key and the key file were both set
};

// The key the settings' values give (nullopt: unset), reading the file one
// names now: the default key when neither is set.
ClientKey ReadClientKey(const std::optional<std::string> &setting,
                        const std::optional<std::string> &file);
