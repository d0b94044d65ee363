#pragma once
// An endless-looking HTTP body for the stand-ins: `inicio`, then blanks, up
// to `total` bytes, made block by block as it goes out (never held whole)
// and ended early when the client goes away.

#include <httplib.h>

#include <string>

namespace tezmo::fakes {

httplib::ContentProviderWithoutLength CorpoGerado(const std::string& inicio, long long total);

}  // namespace tezmo::fakes
