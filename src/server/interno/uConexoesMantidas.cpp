/*
 * Lets successive transfers reuse open connections and DNS answers through libcurl share handles,
 * one per TLS identity, caller's key and process. UsaConexoesMantidas reads the identity already
 * on the easy handle, so the trust store and client certificate must be set before it is called.
 * It then finds or creates the matching pool under one mutex and attaches its share.
 */
#include "server/interno/uConexoesMantidas.h"

#include <curl/curl.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "server/interno/uAutoridadesTls.h"

namespace {

class TConexoesMantidas {
 public:
  static TConexoesMantidas& DoProcesso() {
    static TConexoesMantidas conexoes;
    return conexoes;
  }
  ~TConexoesMantidas() {
    for (auto& pool : pools_)
      if (pool->DesteProcesso()) curl_share_cleanup(pool->share);
  }

  CURLSH* Para(const TIdentidadeConexao& id, const std::string& chave) {
    std::lock_guard<std::mutex> trava(mutex_);
    // Pools whose store or certificate is gone are closed first, since no later handle can match
    // them.
    Fecha([](const TPool& pool) { return pool.Expirado(); });
    for (auto& pool : pools_)
      if (pool->Mesma(id, chave)) return pool->share;
    auto pool = std::make_unique<TPool>(id, chave);
    // Without a share, the caller leaves the option unset and the transfer runs on its own
    // connections.
    if (!pool->share) return nullptr;
    pools_.push_back(std::move(pool));
    return pools_.back()->share;
  }

  void FechaTodos() {
    std::lock_guard<std::mutex> trava(mutex_);
    Fecha([](const TPool&) { return true; });
  }

 private:
  struct TPool {
    TPool(const TIdentidadeConexao& identidade, const std::string& chaveConexao)
        : id(identidade),
          temLoja(!identidade.loja.expired()),
          temCliente(!identidade.cliente.expired()),
          chave(chaveConexao),
          share(curl_share_init()) {
      if (!share) return;
      curl_share_setopt(share, CURLSHOPT_LOCKFUNC, Trava);
      curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, Destrava);
      // libcurl keeps this address for the lock callbacks, so the pool must not move; the vector
      // holds it by unique_ptr for that.
      curl_share_setopt(share, CURLSHOPT_USERDATA, this);
      for (curl_lock_data dado : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS})
        curl_share_setopt(share, CURLSHOPT_SHARE, dado);
    }
    // Compares owners, not pointers: two empty references are equal, and an expired one never
    // equals a newer object at the same address.
    static bool Igual(const auto& a, const auto& b) { return !a.owner_before(b) && !b.owner_before(a); }
    bool Mesma(const TIdentidadeConexao& outra, const std::string& outraChave) const {
      return DesteProcesso() && Igual(id.loja, outra.loja) && Igual(id.cliente, outra.cliente) &&
             chave == outraChave;
    }
    // After a fork the child neither reuses nor closes the parent's pools, whose sockets both
    // processes hold.
    bool DesteProcesso() const { return dono == getpid(); }
    // A handle without TLS (plain SMTP) has no store: its pool lasts.
    bool Expirado() const { return (temLoja && id.loja.expired()) || (temCliente && id.cliente.expired()); }
    static void Trava(CURL*, curl_lock_data dado, curl_lock_access, void* pool) {
      static_cast<TPool*>(pool)->travas[dado].lock();
    }
    static void Destrava(CURL*, curl_lock_data dado, void* pool) { static_cast<TPool*>(pool)->travas[dado].unlock(); }

    TIdentidadeConexao id;
    bool temLoja, temCliente;
    std::string chave;
    CURLSH* share;
    pid_t dono = getpid();
    std::array<std::mutex, CURL_LOCK_DATA_LAST> travas;
  };

  // A pool a transfer still uses refuses its clean-up and stays.
  template <typename Criterio>
  void Fecha(Criterio fechar) {
    std::erase_if(pools_, [&fechar](const std::unique_ptr<TPool>& pool) {
      return pool->DesteProcesso() && fechar(*pool) && curl_share_cleanup(pool->share) == CURLSHE_OK;
    });
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<TPool>> pools_;
};

}  // namespace

void UsaConexoesMantidas(CURL* curl, const std::string& chave) {
  if (CURLSH* conexoes = TConexoesMantidas::DoProcesso().Para(IdentidadeConexao(curl), chave))
    curl_easy_setopt(curl, CURLOPT_SHARE, conexoes);
  // A connection idle for more than 30 seconds is not reused.
  curl_easy_setopt(curl, CURLOPT_MAXAGE_CONN, 30L);
}

void FechaConexoesMantidas() { TConexoesMantidas::DoProcesso().FechaTodos(); }
