#pragma once
// The time the screens stamp on file names and rows, behind a seam so that
// tests fix it.

#include "foundation/texto/uDataHora.h"

class Clock {
 public:
  virtual ~Clock() = default;
  // Local date and time.
  virtual TDateTime Agora() const = 0;
  // Offset of local time from UTC, in minutes (-180 for Brasília).
  virtual int OffsetUtcMinutos() const = 0;
};

// The machine's clock and time zone.
class ClockSistema : public Clock {
 public:
  TDateTime Agora() const override { return Now(); }
  int OffsetUtcMinutos() const override;
};
