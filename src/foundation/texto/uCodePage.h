#pragma once
// Windows-1252 ("ANSI") at the boundaries that need it: the log file, the
// ERP's TXT files and bytes read as Windows-1252. Inside, text is UTF-8.

#include <string>

// UTF-8 to Windows-1252; a character the code page cannot hold becomes "?",
// and so does each byte of malformed UTF-8. The rest is converted normally.
std::string Utf8ToAnsi(const std::string& texto);

// Windows-1252 to UTF-8. The five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same number,
// as Windows does.
std::string AnsiToUtf8(const std::string& texto);

// True when the bytes are well-formed UTF-8 (an empty text is).
bool Utf8Valido(const std::string& texto);

// A text the ERP wrote: as it stands when it is UTF-8, otherwise read as
// Windows-1252, the code page of the ERP's side.
std::string TextoDoErp(const std::string& bytes);

// UTF-8 to UTF-16 and back, for the routines that count UTF-16 code units.
// Each byte of malformed UTF-8 reads as U+FFFD; so does a lone surrogate
// written back.
std::u16string Utf8ToUtf16(const std::string& texto);
std::string Utf16ToUtf8(const std::u16string& texto);
