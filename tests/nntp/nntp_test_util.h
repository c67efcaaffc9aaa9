// Helpers of the news service tests: client addresses from text, and a
// conversation with a session driven the way the service drives it.
#pragma once

#include <arpa/inet.h>
#include <crypt.h>
#include <netinet/in.h>

#include <string>
#include <string_view>

#include "server/nntp/access.h"
#include "server/nntp/session.h"

namespace tarnvel::testing {

inline ClientAddress Address(const std::string& text) {
  sockaddr_storage storage{};
  if (text.find(':') == std::string::npos) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
    v4.sin_family = AF_INET;
    inet_pton(AF_INET, text.c_str(), &v4.sin_addr);
  } else {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
    v6.sin6_family = AF_INET6;
    inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr);
  }
  return ClientAddress::FromSockaddr(storage);
}

// A crypt(3) hash of `password` with the method of `prefix` ("$y$", "$6$").
inline std::string Hash(const char* prefix, const char* password) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn(prefix, 0, nullptr, 0, setting, sizeof setting) == nullptr) return "";
  crypt_data data{};
  const char* hash = crypt_r(password, setting, &data);
  return hash ? hash : "";
}

// Sends `input` and returns every answer, made in small steps of output
// room as a slow client would take them.
inline std::string Talk(NntpSession& session, std::string_view input, size_t step = 1000) {
  std::string out;
  size_t used = 0;
  for (;;) {
    if (session.answering()) {
      session.Continue(out, out.size() + step);
      continue;
    }
    if (session.ended() || used == input.size()) break;
    const size_t taken = session.Consume(input.substr(used), out, out.size() + step);
    if (taken == 0 && !session.answering()) break;
    used += taken;
  }
  return out;
}

}  // namespace tarnvel::testing
