#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding) for the documents the
// system exchanges: compressed XML in SEFAZ and Zandor replies, certificates
// and attachments.

#include <cstddef>
#include <string>

// Encodes bytes on one line, with no line breaks.
std::string EncodeBase64(const std::string& bytes);

// Encodes bytes in lines of `colunas` characters (a multiple of 4; MIME
// uses 76) joined by CR LF, the last line shorter; none after the last.
std::string EncodeBase64EmLinhas(const std::string& bytes, size_t colunas);

// Decodes Base64 text into bytes. Every character outside the alphabet (line
// breaks, blanks, the pad "=") is skipped, so text wrapped at any width decodes
// like the same text on one line; a trailing group of a single character
// carries no whole byte and is dropped.
std::string DecodeBase64(const std::string& texto);
