/*
 * Runs libcurl transfers side by side on one multi handle. Transfere keeps a call's record on its
 * own stack and lists it in `chamadas_`; Conduz, run by whoever has the thread, moves all the
 * transfers on and marks the records that ended, and each Transfere loop then finds its own mark.
 * Objects of one thread form a chain through `anterior_`, newest first.
 */
#include "server/sefaz/uChamadasSimultaneas.h"

#include <curl/curl.h>

#include <algorithm>

namespace {

// Head of the thread's chain: a new object hides the earlier one until it is destroyed.
thread_local TChamadasSimultaneas* chamadasDaThread = nullptr;

}  // namespace

struct TChamadasSimultaneas::TChamada {
  CURL* curl = nullptr;
  std::string url;
  bool terminada = false;
  CURLcode resultado = CURLE_OK;
};

TChamadasSimultaneas::TChamadasSimultaneas(std::function<bool(const std::function<bool()>&)> estaciona,
                                           std::function<void()> aguarda)
    : estaciona_(std::move(estaciona)),
      aguarda_(std::move(aguarda)),
      multi_(curl_multi_init()),
      anterior_(chamadasDaThread) {
  chamadasDaThread = this;
}

TChamadasSimultaneas::~TChamadasSimultaneas() {
  // Unlinked wherever it is, so one that ends before a later one of the
  // thread leaves the others in place.
  for (TChamadasSimultaneas** elo = &chamadasDaThread; *elo; elo = &(*elo)->anterior_)
    if (*elo == this) {
      *elo = anterior_;
      break;
    }
  if (multi_) curl_multi_cleanup(multi_);
}

TChamadasSimultaneas* TChamadasSimultaneas::DaThread() { return chamadasDaThread; }

int TChamadasSimultaneas::Transfere(CURL* curl, const std::string& url, const std::function<bool()>& interrompida) {
  if (!multi_ || curl_multi_add_handle(multi_, curl) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  TChamada chamada{.curl = curl, .url = url};
  chamadas_.push_back(&chamada);
  // The handle leaves the multi however the call ends.
  struct TSaida {
    TChamadasSimultaneas& dono;
    TChamada& chamada;
    ~TSaida() {
      // Declared after `chamada`, this guard runs while the record still exists, so no dangling
      // pointer stays in `chamadas_`. Removing a handle still under way also ends its transfer.
      curl_multi_remove_handle(dono.multi_, chamada.curl);
      std::erase(dono.chamadas_, &chamada);
    }
  } saida{*this, chamada};
  const auto pronta = [&] { return chamada.terminada || interrompida(); };
  for (;;) {
    Conduz();
    // Looked at before the stop, so a transfer that ended just as the stop came still gives its
    // real result.
    if (chamada.terminada) return chamada.resultado;
    if (interrompida()) return CURLE_ABORTED_BY_CALLBACK;
    // Parked while SEFAZ answers; a caller that cannot park waits here,
    // and its wait drives the others' calls too.
    if (!estaciona_ || !estaciona_(pronta)) aguarda_();
  }
}

bool TChamadasSimultaneas::AguardaAte(const std::function<bool()>& pronta) {
  return pronta() || (estaciona_ && estaciona_(pronta));
}

int TChamadasSimultaneas::Conduz() {
  int terminadas = 0;
  const auto termina = [&](TChamada& chamada, CURLcode resultado) {
    if (chamada.terminada) return;
    chamada.terminada = true;
    chamada.resultado = resultado;
    ++terminadas;
  };
  int emCurso = 0;
  // This code speaks for the multi handle alone; the failure of a single transfer comes in its
  // message below.
  if (curl_multi_perform(multi_, &emCurso) != CURLM_OK) {
    // The multi handle itself failed: every call under way ends so.
    for (TChamada* chamada : chamadas_) termina(*chamada, CURLE_OUT_OF_MEMORY);
    return terminadas;
  }
  int restantes = 0;
  while (const CURLMsg* mensagem = curl_multi_info_read(multi_, &restantes)) {
    if (mensagem->msg != CURLMSG_DONE) continue;
    // libcurl hands out each message once, and it may belong to another row's call: the result is
    // kept in that call's record until its row runs again.
    for (TChamada* chamada : chamadas_)
      if (chamada->curl == mensagem->easy_handle) termina(*chamada, mensagem->data.result);
  }
  return terminadas;
}

bool TChamadasSimultaneas::Aguarda(int milissegundos, int aviso) {
  if (!multi_) return false;
  int terminadas = Conduz();
  if (terminadas == 0 && milissegundos > 0) {
    curl_waitfd extra{.fd = aviso, .events = CURL_WAIT_POLLIN, .revents = 0};
    curl_multi_poll(multi_, aviso >= 0 ? &extra : nullptr, aviso >= 0 ? 1u : 0u, milissegundos, nullptr);
    // The poll only waits; without this second drive, what woke it would stay unprocessed until
    // the next call.
    terminadas = Conduz();
  }
  return terminadas > 0;
}

std::size_t TChamadasSimultaneas::EmCurso() const { return chamadas_.size(); }

std::string TChamadasSimultaneas::UrlMaisAntiga() const { return chamadas_.empty() ? std::string() : chamadas_.front()->url; }
