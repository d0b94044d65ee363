#pragma once
// The system's texts (UTF-8) as the screens' Qt strings.

#include <QString>
#include <string>

inline QString Q(const char* texto) { return QString::fromUtf8(texto); }
inline QString Q(const std::string& texto) { return QString::fromStdString(texto); }
