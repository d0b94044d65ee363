/*
 * Gives the machine's current offset from UTC in minutes: -10800 seconds becomes -180.
 */
#include "desktop/uClock.h"

#include <ctime>

int ClockSistema::OffsetUtcMinutos() const {
  const std::time_t agora = std::time(nullptr);
  std::tm local{};
  localtime_r(&agora, &local);
  return static_cast<int>(local.tm_gmtoff / 60);
}
