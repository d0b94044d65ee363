#pragma once
// The calls of one thread's rows in flight together. The server's work
// thread serves many rows, each on a stack of its own; a row whose call is
// under way is parked while SEFAZ answers, and the thread serves the other
// rows meanwhile. Every transfer of the thread is a handle of one libcurl
// multi handle: whoever waits on the thread (a parked row's scheduler, or a
// call that cannot park) drives them all, and a row goes on once its own
// transfer has ended.
//
// Everything here runs on the one thread that made it: no lock, no
// database. While it lives it is the thread's (DaThread), and PostHttp
// makes that thread's calls through it; a thread without one makes each
// call alone, as before.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

typedef void CURL;   // the libcurl easy handle, as <curl/curl.h> declares it
typedef void CURLM;  // the libcurl multi handle

class TChamadasSimultaneas {
 public:
  // `estaciona(pronta)`: parks the calling row until `pronta()` says true
  // and returns true once it is taken up again; false (nothing done) when
  // the caller cannot park (it is no row, or it is in a transaction); none:
  // no call parks.
  // `aguarda()`: what a call that cannot park does while its transfer goes
  // on, again and again until it ends: wait a little for any call of the
  // thread to end, or for a stop (Aguarda below).
  TChamadasSimultaneas(std::function<bool(const std::function<bool()>&)> estaciona, std::function<void()> aguarda);
  ~TChamadasSimultaneas();
  TChamadasSimultaneas(const TChamadasSimultaneas&) = delete;
  TChamadasSimultaneas& operator=(const TChamadasSimultaneas&) = delete;

  // The one of the calling thread; none when it has none.
  static TChamadasSimultaneas* DaThread();

  // Runs the transfer of `curl` (prepared, not yet started) beside the
  // others under way until it ends, the stop cuts it (CURLE_ABORTED_BY_CALLBACK)
  // or `interrompida()` says so; its libcurl result. `url` names it while
  // it is under way.
  int Transfere(CURL* curl, const std::string& url, const std::function<bool()>& interrompida);

  // Parks the calling row until `pronta()` says true (what another row's
  // call decides has been decided); false, at once, when the caller cannot
  // park: it goes on without waiting.
  bool AguardaAte(const std::function<bool()>& pronta);

  // Drives every transfer and waits, up to `milissegundos` (0: not at all),
  // for one to end or `aviso` (a descriptor, -1: none) to become readable;
  // whether a transfer ended in this wait (one that ended before is its
  // row's to see: the row is ready).
  bool Aguarda(int milissegundos, int aviso = -1);

  // Calls under way.
  std::size_t EmCurso() const;
  // The address of the call under way the longest; "" with none.
  std::string UrlMaisAntiga() const;

 private:
  struct TChamada;
  // curl_multi_perform, then each transfer that ended marked so; how many
  // ended.
  int Conduz();

  std::function<bool(const std::function<bool()>&)> estaciona_;
  std::function<void()> aguarda_;
  CURLM* multi_;
  std::vector<TChamada*> chamadas_;  // under way, oldest first (each lives in its Transfere)
  TChamadasSimultaneas* anterior_;
};
