#include "server/esteira/uLinhasEmEspera.h"

#include <sys/mman.h>
#include <ucontext.h>

#include <algorithm>
#include <cmath>
#include <new>

// AddressSanitizer follows the thread from one stack to another only when
// told of each switch; without it, it takes a row's stack for a stray one.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define TEZMO_TROCA_ANOTADA 1
#endif

namespace {

// Each row's stack: room for what a step calls (XML signing, the schemas,
// the DANFE drawn for the mail), reserved but touched only as used, with a
// page below it that stops an overflow.
constexpr std::size_t kBytesPilha = 8u << 20;
constexpr std::size_t kBytesGuarda = 64u << 10;
// Stacks kept for the next rows once theirs ended.
constexpr std::size_t kPilhasGuardadas = 64;

constexpr double kMilissegundo = 1.0 / 86400000;

// Before a switch to the stack of `base` and `tamanho`: `salva` keeps what
// the sanitizer holds of the stack left (null: that stack is done with).
void AntesDaTroca([[maybe_unused]] void** salva, [[maybe_unused]] const void* base,
                  [[maybe_unused]] std::size_t tamanho) {
#ifdef TEZMO_TROCA_ANOTADA
  __sanitizer_start_switch_fiber(salva, base, tamanho);
#endif
}

// Once on the new stack: `salva` as kept at the switch; `base` and
// `tamanho` get the bounds of the stack left.
void DepoisDaTroca([[maybe_unused]] void* salva, [[maybe_unused]] const void** base,
                   [[maybe_unused]] std::size_t* tamanho) {
#ifdef TEZMO_TROCA_ANOTADA
  __sanitizer_finish_switch_fiber(salva, base, tamanho);
#endif
}

// A stack taken up for a new row carries nothing of a row that ended on it,
// nor of an earlier mapping at its address.
void LimpaPilha([[maybe_unused]] void* pilha) {
#ifdef TEZMO_TROCA_ANOTADA
  ASAN_UNPOISON_MEMORY_REGION(pilha, kBytesPilha);
#endif
}

void* NovaPilha() {
  void* pilha = ::mmap(nullptr, kBytesPilha, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (pilha == MAP_FAILED) throw std::bad_alloc();
  if (::mprotect(pilha, kBytesGuarda, PROT_NONE) != 0) {
    ::munmap(pilha, kBytesPilha);
    throw std::bad_alloc();
  }
  return pilha;
}

// A stack given back to the system leaves nothing in the sanitizer's view
// of its addresses, which a later mapping (a font cache, say) may take.
void DevolvePilha(void* pilha) {
  LimpaPilha(pilha);
  ::munmap(pilha, kBytesPilha);
}

}  // namespace

struct TLinhasEmEspera::TLinha {
  std::int64_t sequencia = 0;
  std::string grupo;
  std::function<void()> passo;
  TDateTime ate = 0;  // when it may go on (parked on the clock)
  std::function<bool()> pronta;  // parked until it says true, when set
  bool terminou = false;
  void* pilha = nullptr;
  ucontext_t contexto{};
  ucontext_t* volta = nullptr;  // where the thread goes when the row parks or ends
  // For the sanitizer: what it keeps of the row's stack while parked, and
  // the bounds of the stack the thread goes back to.
  void* pilhaFalsa = nullptr;
  const void* baseVolta = nullptr;
  std::size_t tamanhoVolta = 0;
  TLinhasEmEspera* dono = nullptr;
};

TLinhasEmEspera::TLinhasEmEspera(std::function<TDateTime()> agora, std::function<void(std::exception_ptr)> aoFalhar)
    : agora_(std::move(agora)), aoFalhar_(std::move(aoFalhar)) {}

TLinhasEmEspera::~TLinhasEmEspera() {
  // A row still parked (its pass ended by an error before taking it up)
  // is not taken up while the pipeline ends: its stack stays mapped, its
  // objects never run again; its work row is settled at the next start.
  for (void* pilha : pilhasLivres_) DevolvePilha(pilha);
}

void TLinhasEmEspera::Entrada(unsigned alto, unsigned baixo) {
  auto* linha = reinterpret_cast<TLinha*>((static_cast<std::uintptr_t>(alto) << 32) | baixo);
  DepoisDaTroca(nullptr, &linha->baseVolta, &linha->tamanhoVolta);
  try {
    linha->passo();
  } catch (...) {
    if (linha->dono->aoFalhar_) linha->dono->aoFalhar_(std::current_exception());
  }
  linha->passo = nullptr;  // what it held goes while its stack is still there
  linha->terminou = true;
  AntesDaTroca(nullptr, linha->baseVolta, linha->tamanhoVolta);
  ::setcontext(linha->volta);
}

void TLinhasEmEspera::Inicia(std::int64_t sequencia, const std::string& grupo, std::function<void()> passo) {
  auto linha = std::make_unique<TLinha>();
  linha->sequencia = sequencia;
  linha->grupo = grupo;
  linha->passo = std::move(passo);
  linha->dono = this;
  if (pilhasLivres_.empty()) {
    linha->pilha = NovaPilha();
  } else {
    linha->pilha = pilhasLivres_.back();
    pilhasLivres_.pop_back();
  }
  LimpaPilha(linha->pilha);
  ::getcontext(&linha->contexto);
  linha->contexto.uc_stack.ss_sp = static_cast<char*>(linha->pilha) + kBytesGuarda;
  linha->contexto.uc_stack.ss_size = kBytesPilha - kBytesGuarda;
  linha->contexto.uc_link = nullptr;
  const auto endereco = reinterpret_cast<std::uintptr_t>(linha.get());
  ::makecontext(&linha->contexto, reinterpret_cast<void (*)()>(&TLinhasEmEspera::Entrada), 2,
                static_cast<unsigned>(endereco >> 32), static_cast<unsigned>(endereco & 0xffffffffu));
  TLinha& iniciada = *linha;
  linhas_.push_back(std::move(linha));
  Retoma(iniciada);
}

void TLinhasEmEspera::Retoma(TLinha& linha) {
  TLinha* anterior = corrente_;
  ucontext_t volta;
  linha.volta = &volta;
  corrente_ = &linha;
  void* pilhaFalsa = nullptr;
  AntesDaTroca(&pilhaFalsa, linha.contexto.uc_stack.ss_sp, linha.contexto.uc_stack.ss_size);
  ::swapcontext(&volta, &linha.contexto);
  DepoisDaTroca(pilhaFalsa, nullptr, nullptr);
  corrente_ = anterior;
  if (!linha.terminou) return;  // parked again
  const auto fim = std::find_if(linhas_.begin(), linhas_.end(), [&](const auto& l) { return l.get() == &linha; });
  void* pilha = linha.pilha;
  linhas_.erase(fim);
  if (pilhasLivres_.size() < kPilhasGuardadas)
    pilhasLivres_.push_back(pilha);
  else
    DevolvePilha(pilha);
}

bool TLinhasEmEspera::Estaciona(int milissegundos, bool emTransacao) {
  if (!corrente_ || emTransacao || std::current_exception()) return false;
  corrente_->ate = agora_() + milissegundos * kMilissegundo;
  corrente_->pronta = nullptr;
  return EstacionaCorrente(emTransacao);
}

bool TLinhasEmEspera::EstacionaAte(std::function<bool()> pronta, bool emTransacao) {
  if (!corrente_ || emTransacao || std::current_exception()) return false;
  corrente_->pronta = std::move(pronta);
  const bool estacionou = EstacionaCorrente(emTransacao);
  corrente_->pronta = nullptr;
  return estacionou;
}

bool TLinhasEmEspera::EstacionaCorrente(bool emTransacao) {
  TLinha* linha = corrente_;
  if (!linha || emTransacao || std::current_exception()) return false;
  // Parked last: among rows that go on at the same time, the first parked
  // goes first.
  const auto aqui = std::find_if(linhas_.begin(), linhas_.end(), [&](const auto& l) { return l.get() == linha; });
  std::rotate(aqui, aqui + 1, linhas_.end());
  AntesDaTroca(&linha->pilhaFalsa, linha->baseVolta, linha->tamanhoVolta);
  ::swapcontext(&linha->contexto, linha->volta);
  DepoisDaTroca(linha->pilhaFalsa, &linha->baseVolta, &linha->tamanhoVolta);
  return true;
}

bool TLinhasEmEspera::Contem(std::int64_t sequencia) const {
  return std::any_of(linhas_.begin(), linhas_.end(), [&](const auto& l) { return l->sequencia == sequencia; });
}

bool TLinhasEmEspera::CabeNoGrupo(const std::string& grupo) const {
  return std::count_if(linhas_.begin(), linhas_.end(), [&](const auto& l) { return l->grupo == grupo; }) < limite_;
}

std::size_t TLinhasEmEspera::AguardandoChamada() const {
  return static_cast<std::size_t>(
      std::count_if(linhas_.begin(), linhas_.end(), [](const auto& l) { return static_cast<bool>(l->pronta); }));
}

std::optional<TDateTime> TLinhasEmEspera::ProximaRetomada() const {
  std::optional<TDateTime> proxima;
  for (const auto& linha : linhas_)
    if (!linha->pronta && (!proxima || linha->ate < *proxima)) proxima = linha->ate;
  return proxima;
}

bool TLinhasEmEspera::RetomaPronta() {
  if (corrente_) return false;
  // A row whose call ended first: it holds an answer to record.
  for (const auto& linha : linhas_)
    if (linha->pronta && linha->pronta()) {
      Retoma(*linha);
      return true;
    }
  const TDateTime agora = agora_();
  TLinha* pronta = nullptr;
  for (const auto& linha : linhas_)
    if (!linha->pronta && linha->ate <= agora && (!pronta || linha->ate < pronta->ate)) pronta = linha.get();
  if (!pronta) return false;
  Retoma(*pronta);
  return true;
}

bool TLinhasEmEspera::RetomaPrimeira() {
  if (corrente_) return false;
  TLinha* primeira = nullptr;
  for (const auto& linha : linhas_)
    if (!linha->pronta && (!primeira || linha->ate < primeira->ate)) primeira = linha.get();
  if (!primeira) return false;
  Retoma(*primeira);
  return true;
}
