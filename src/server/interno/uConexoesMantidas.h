#pragma once
// The connections the server's libcurl clients (SOAP over HTTPS, SMTP) keep
// open between transfers, one pool per way of making them: a transfer
// reuses a connection only when it would make the very same one, with the
// same trust store and client certificate on its handle (IdentidadeConexao)
// and the same `chave`, what else its caller makes the connection with (a
// client key, a mail account). So one company's connection never carries
// another company's request or mail. Each transfer still has a handle of
// its own (its time limits, hooks and abort are its own).
//
// A connection idle for longer than 30 seconds is not reused: servers drop
// their idle clients, and a new connection costs less than a failed reuse.
// A pool whose store or certificate is gone is closed at the next look-up.
// A forked child never touches the pools it inherited (their TLS state
// belongs to the parent): it opens its own.

#include <string>

typedef void CURL;  // the libcurl easy handle, as <curl/curl.h> declares it

// Puts the handle, its TLS checks and client certificate already set, in
// the pool of its connections. When libcurl cannot make a pool the handle
// makes a connection of its own, as without one.
void UsaConexoesMantidas(CURL* curl, const std::string& chave);

// Closes every connection this process keeps, of every pool not in a
// transfer at the moment: for a caller whose peer is about to go away (a
// stand-in stopping), so the peer's end of a kept connection is not left
// waiting out its idle time.
void FechaConexoesMantidas();
